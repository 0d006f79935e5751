pragma Singleton
import QtQuick

// The look shared by every screen: the desktop text styles as pixel sizes (one point is one
// logical pixel), the system colours as fixed values, and the icon font.
QtObject {
    id: theme

    // Text styles
    readonly property int largeTitle: 26
    readonly property int title: 22
    readonly property int title2: 17
    readonly property int title3: 15
    readonly property int headline: 13 // bold
    readonly property int body: 13
    readonly property int callout: 12
    readonly property int subheadline: 11
    readonly property int footnote: 10
    readonly property int caption: 10
    readonly property int caption2: 10

    // System colours
    readonly property color accent: "#007AFF"
    readonly property color blue: "#007AFF"
    readonly property color orange: "#FF9500"
    readonly property color red: "#FF3B30"
    readonly property color green: "#34C759"
    readonly property color primaryText: "#000000"
    readonly property color secondaryText: "#8E8E93"
    readonly property color separator: "#C6C6C8"
    readonly property color background: "#FFFFFF"
    readonly property color secondaryBackground: "#F2F2F7"
    // The quaternary fill style; screens apply their own opacity on top.
    readonly property color quaternaryFill: "#747480"

    // Monospaced glyphs for addresses and amounts.
    readonly property string monospaceFamily: "DejaVu Sans Mono"

    // A colour at the given opacity, for tinted backgrounds.
    function tint(base, opacity) {
        return Qt.rgba(base.r, base.g, base.b, opacity)
    }

    // The icon font, installed with the system's fonts (fonts-material-design-icons-iconfont):
    // found through the font configuration like every other, not loaded a second time here.
    readonly property string iconFamily: "Material Icons"
}
