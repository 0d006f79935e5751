import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The EVM address for receiving: QR code, selectable text, copy button and a network warning.
FocusScope {
    id: root
    objectName: "receiveView"

    signal dismissRequested()

    readonly property var address: AppState.address
    readonly property bool hasAddress: address !== undefined && address !== null && address !== ""
    readonly property string network: AppState.network

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 48
    width: 380
    focus: true

    Keys.onReturnPressed: root.dismissRequested()
    Keys.onEnterPressed: root.dismissRequested()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Receive"
                font.pixelSize: Theme.title2
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            NetworkBadge { network: root.network }
        }

        Rectangle {
            objectName: "qrCode"
            visible: root.hasAddress && qr.status === Image.Ready
            Layout.preferredWidth: 220
            Layout.preferredHeight: 220
            Layout.alignment: Qt.AlignHCenter
            color: "white"
            radius: 8
            clip: true
            Image {
                id: qr
                anchors.fill: parent
                source: root.hasAddress ? Format.qrSource(root.address) : ""
                sourceSize: Qt.size(240, 240)
                smooth: false
                mipmap: false
                cache: false
            }
        }

        Rectangle {
            visible: root.hasAddress
            Layout.fillWidth: true
            implicitHeight: addressText.implicitHeight + 20
            radius: 8
            color: Theme.tint(Theme.quaternaryFill, 0.4 * 0.18)
            TextEdit {
                id: addressText
                objectName: "addressText"
                anchors.fill: parent
                anchors.margins: 10
                text: root.hasAddress ? root.address : ""
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                horizontalAlignment: TextEdit.AlignHCenter
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.callout
            }
        }

        CopyButton {
            objectName: "receiveCopy"
            visible: root.hasAddress
            text: root.hasAddress ? root.address : ""
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "caption"
            visible: root.hasAddress
            text: "Send only assets on " + Format.networkDisplayName(root.network) + " (chain ID "
                  + NetworkInfo.chainID(root.network) + ") to this address."
            color: Theme.secondaryText
            font.pixelSize: Theme.caption
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        ActionButton {
            objectName: "doneButton"
            text: "Done"
            prominent: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.dismissRequested()
        }
    }
}
