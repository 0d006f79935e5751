import QtQuick
import Tarnwell

// A system symbol by its name, drawn from the icon font. Unknown names draw nothing.
Text {
    id: icon

    property string name: ""
    property int size: Theme.body + 3

    // Symbol name -> icon font code point; the one place that maps them.
    readonly property var glyphs: ({
        "lock.fill": 0xe897,
        "lock.shield": 0xe32a,
        "doc.on.doc": 0xe14d,
        "checkmark": 0xe5ca,
        "checkmark.circle": 0xe92d,
        "checkmark.circle.fill": 0xe86c,
        "xmark.circle": 0xe888,
        "xmark.circle.fill": 0xe5c9,
        "link.circle": 0xe157,
        "gearshape": 0xe8b8,
        "arrow.up.circle.fill": 0xf182,
        "arrow.down.circle": 0xf181,
        "arrow.clockwise": 0xe5d5,
        "arrow.up.right.square": 0xe89e,
        "clock": 0xe8b5,
        "wifi.exclamationmark": 0xf063,
        "fuelpump.slash": 0xe546,
        "info.circle": 0xe88f,
        "exclamationmark.triangle": 0xe002,
        "exclamationmark.triangle.fill": 0xe002,
        "paperplane.circle.fill": 0xe163
    })

    text: glyphs[name] !== undefined ? String.fromCodePoint(glyphs[name]) : ""
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.primaryText
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    textFormat: Text.PlainText
}
