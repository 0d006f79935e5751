import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A chain screen's sent view: the send's identifier (or the frame's sentLine), the link to it
// on the explorer and what became of a click on it, and "Done".
ColumnLayout {
    id: piece
    objectName: "sentView"
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property SendFlow flow
    property bool linkShown: true
    property string title: ""
    property bool showIdentifier: true
    property string line: ""              // shown instead of the identifier when showIdentifier is false
    property string linkLabel: ""
    property string linkURL: ""

    signal doneClicked()

    spacing: 12

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        name: "paperplane.circle.fill"
        size: 38
        color: Theme.green
    }
    Label {
        objectName: "sentTitle"
        Layout.alignment: Qt.AlignHCenter
        text: piece.title
        font.pixelSize: Theme.headline
        font.bold: true
    }
    MonoLine {
        objectName: "sentIdentifier"
        Layout.fillWidth: true
        visible: piece.showIdentifier
        text: piece.flow ? piece.flow.sentResult : ""
        pixelSize: Theme.caption
        horizontalAlignment: Text.AlignHCenter
    }
    Label {
        objectName: "sentLine"
        Layout.alignment: Qt.AlignHCenter
        visible: !piece.showIdentifier
        text: piece.line
        font.pixelSize: Theme.callout
        color: Theme.secondaryText
    }
    ExplorerLink {
        objectName: "sentLink"
        Layout.alignment: Qt.AlignHCenter
        visible: piece.linkShown
        text: piece.linkLabel
        url: piece.linkURL
        message: linkMessage
    }
    LinkMessage {
        id: linkMessage
        objectName: "sentLinkMessage"
    }
    ActionButton {
        objectName: "sentDone"
        Layout.alignment: Qt.AlignHCenter
        text: "Done"
        prominent: true
        onClicked: piece.doneClicked()
    }
}
