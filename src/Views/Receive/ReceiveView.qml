import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The EVM address for receiving: QR code, selectable text, copy button and a network warning.
// Its content is one focus scope, so Return and Enter close it wherever its focus is.
SheetScreen {
    id: root
    objectName: "receiveView"

    readonly property alias controller: controller
    readonly property bool hasAddress: controller.hasAddress

    ReceiveController {
        id: controller
        appState: AppState
    }

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 48
    width: 380

    FocusScope {
        anchors.fill: parent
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
                NetworkBadge { network: controller.network }
            }

            Rectangle {
                objectName: "qrCode"
                visible: controller.showsQR
                Layout.preferredWidth: 220
                Layout.preferredHeight: 220
                Layout.alignment: Qt.AlignHCenter
                color: "white"
                radius: 8
                clip: true
                Image {
                    id: qr
                    anchors.fill: parent
                    source: controller.qrSource
                    sourceSize.width: 240
                    sourceSize.height: 240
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
                    text: controller.address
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
                text: controller.address
                Layout.alignment: Qt.AlignHCenter
            }

            Label {
                objectName: "caption"
                visible: root.hasAddress
                text: controller.caption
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
}
