import QtQuick
import QtQuick.Controls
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

    Layout.fillWidth: true
    visible: text !== ""

    SymbolIcon { name: note.icon; size: note.pixelSize + 2; color: note.color }
    Label {
        Layout.fillWidth: true
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: note.pixelSize
        color: note.color
    }
}
