import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A short text with a symbol before it: a network failure, a notice, a rejected input.
// Hidden while it has no text; the text is shown as written, never as markup.
RowLayout {
    id: note

    property string text: ""
    property string icon: "info.circle"
    property color color: Theme.orange
    property int pixelSize: Theme.caption
    property alias textName: label.objectName
    // The symbol at the first line rather than in the middle of a wrapped text.
    property bool iconOnTop: false

    Layout.fillWidth: true
    visible: text !== ""

    SymbolIcon {
        Layout.alignment: note.iconOnTop ? Qt.AlignTop : Qt.AlignVCenter
        name: note.icon
        size: note.pixelSize + 2
        color: note.color
    }
    Label {
        id: label
        Layout.fillWidth: true
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: note.pixelSize
        color: note.color
    }
}
