import QtQuick
import Tarnwell

// A system symbol by its name, drawn from the icon font. Unknown names draw nothing.
Text {
    id: icon

    property string name: ""
    property int size: Theme.body + 3

    // Symbol name -> icon font code point, 0 for none; the one place that maps them.
    function glyph(symbol: string): int {
        switch (symbol) {
        case "lock.fill": return 0xe897
        case "lock.shield": return 0xe32a
        case "doc.on.doc": return 0xe14d
        case "checkmark": return 0xe5ca
        case "checkmark.circle": return 0xe92d
        case "checkmark.circle.fill": return 0xe86c
        case "xmark.circle": return 0xe888
        case "xmark.circle.fill": return 0xe5c9
        case "link.circle": return 0xe157
        case "gearshape": return 0xe8b8
        case "arrow.up.circle.fill": return 0xf182
        case "arrow.down.circle": return 0xf181
        case "arrow.clockwise": return 0xe5d5
        case "arrow.up.right.square": return 0xe89e
        case "clock": return 0xe8b5
        case "wifi.exclamationmark": return 0xf063
        case "fuelpump.slash": return 0xe546
        case "info.circle": return 0xe88f
        case "exclamationmark.triangle": return 0xe002
        case "exclamationmark.triangle.fill": return 0xe002
        case "paperplane.circle.fill": return 0xe163
        }
        return 0
    }

    text: glyph(name) !== 0 ? String.fromCodePoint(glyph(name)) : ""
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.primaryText
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    textFormat: Text.PlainText
}
