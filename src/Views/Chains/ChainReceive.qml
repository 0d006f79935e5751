import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A chain screen's receive mode: the address as a QR code (where one can be made), as text to
// select and copy, the frame's caption and error under it, and "Back" to the overview. Bitcoin
// waits for its address behind a spinner (the frame's receiveWaits).
ColumnLayout {
    id: piece
    objectName: "receiveColumn"
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property ChainScreenController controller
    property string caption: ""
    property bool captionCentered: false
    property bool waits: false            // a spinner stands in for the address while unknown
    property string error: ""             // red text under the address (Bitcoin)
    // The controller's receiveAddress, "" while unknown.
    readonly property string shownAddress: controller ? controller.receiveAddress : ""
    readonly property bool addressKnown: shownAddress !== ""

    spacing: 14

    Rectangle {
        objectName: "receiveQR"
        Layout.alignment: Qt.AlignHCenter
        // Where no code can be made, nothing stands in its place.
        visible: piece.addressKnown && piece.controller !== null
                 && piece.controller.qrCodeAvailable(piece.shownAddress) && qr.status !== Image.Error
        width: 200
        height: 200
        radius: 8
        color: "#FFFFFF"
        clip: true
        Image {
            id: qr
            anchors.fill: parent
            source: piece.addressKnown ? Format.qrSource(piece.shownAddress) : ""
            sourceSize.width: 240
            sourceSize.height: 240
            smooth: false
            mipmap: false
            cache: false
        }
    }

    Spinner {
        objectName: "receiveSpinner"
        size: 32
        Layout.alignment: Qt.AlignHCenter
        visible: piece.waits && !piece.addressKnown
        running: visible
    }

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 422
        visible: piece.addressKnown
        implicitWidth: addressText.implicitWidth + 16
        implicitHeight: addressText.implicitHeight + 16
        radius: 8
        color: Theme.tint(Theme.quaternaryFill, 0.08)
        TextEdit {
            id: addressText
            objectName: "receiveAddress"
            x: 8
            y: 8
            width: Math.min(implicitWidth, 406)
            text: piece.shownAddress
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.callout
            textFormat: TextEdit.PlainText
        }
    }

    CopyButton {
        objectName: "receiveCopy"
        Layout.alignment: Qt.AlignHCenter
        visible: piece.addressKnown
        text: piece.shownAddress
    }

    Label {
        objectName: "receiveCaption"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 422
        visible: piece.addressKnown
        text: piece.caption
        wrapMode: Text.WordWrap
        horizontalAlignment: piece.captionCentered ? Text.AlignHCenter : Text.AlignLeft
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }

    Label {
        objectName: "receiveError"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 422
        visible: piece.error !== ""
        text: piece.error
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.callout
        color: Theme.red
    }

    ActionButton {
        objectName: "receiveBack"
        Layout.alignment: Qt.AlignHCenter
        text: "Back"
        onClicked: piece.controller.mode = ChainScreenController.Overview
    }
}
