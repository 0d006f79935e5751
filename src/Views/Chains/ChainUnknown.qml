import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A send that may still go through. Nothing here signs again: the message, the send's
// identifier whole and selectable, to copy and to look up, then a fresh start.
ColumnLayout {
    id: piece
    objectName: "unknownView"
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property SendFlow flow
    property bool linkShown: true
    property string linkLabel: ""
    property string linkURL: ""

    signal doneClicked()

    spacing: 12

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        name: "exclamationmark.triangle.fill"
        size: 38
        color: Theme.orange
    }
    UnknownMessage {
        text: piece.flow ? piece.flow.unknownOutcome : ""
    }
    Rectangle {
        Layout.fillWidth: true
        visible: unknownIdentifier.text !== ""
        implicitHeight: unknownIdentifier.implicitHeight + 16
        radius: 8
        color: Theme.tint(Theme.quaternaryFill, 0.08)
        TextEdit {
            id: unknownIdentifier
            objectName: "unknownIdentifier"
            x: 8
            y: 8
            width: parent.width - 16
            text: piece.flow ? piece.flow.unknownIdentifier : ""
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.callout
            color: Theme.primaryText
            textFormat: TextEdit.PlainText
        }
    }
    CopyButton {
        objectName: "unknownCopy"
        Layout.alignment: Qt.AlignHCenter
        visible: unknownIdentifier.text !== ""
        text: unknownIdentifier.text
    }
    ExplorerLink {
        objectName: "unknownLink"
        Layout.alignment: Qt.AlignHCenter
        visible: piece.linkShown && piece.flow !== null && piece.flow.explorerURL !== ""
        text: piece.linkLabel
        url: piece.linkURL
        message: linkMessage
    }
    LinkMessage {
        id: linkMessage
        objectName: "unknownLinkMessage"
    }
    ActionButton {
        objectName: "unknownDone"
        Layout.alignment: Qt.AlignHCenter
        text: "Done"
        prominent: true
        onClicked: piece.doneClicked()
    }
}
