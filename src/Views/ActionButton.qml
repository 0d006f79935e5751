import QtQuick
import Tarnwell
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// A push button with an optional leading system symbol. `prominent` fills it with the
// accent colour; `large` is the large control size.
Button {
    id: control

    property string iconName: ""
    property bool prominent: false
    property bool large: false
    property bool iconOnly: false
    property string toolTip: ""
    // Off while something the button opened (a menu) would be covered by the tip.
    property bool toolTipAllowed: true

    hoverEnabled: true
    ToolTip.visible: toolTip !== "" && toolTipAllowed && hovered
    ToolTip.text: toolTip
    ToolTip.delay: 500
    verticalPadding: large ? 9 : 5
    horizontalPadding: large ? 16 : 12
    font.pixelSize: large ? Theme.body + 1 : Theme.body

    readonly property color foreground: prominent ? "#FFFFFF" : (enabled ? Theme.primaryText : Theme.secondaryText)

    contentItem: RowLayout {
        spacing: 6
        Item { Layout.fillWidth: true; visible: control.Layout.fillWidth }
        SymbolIcon {
            visible: control.iconName !== ""
            name: control.iconName
            size: control.font.pixelSize + 3
            color: control.foreground
        }
        Label {
            visible: !control.iconOnly && control.text !== ""
            text: control.text
            font: control.font
            color: control.foreground
        }
        Item { Layout.fillWidth: true; visible: control.Layout.fillWidth }
    }

    background: Rectangle {
        implicitHeight: control.large ? 34 : 26
        radius: 6
        color: control.prominent
               ? (control.enabled ? (control.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent) : Theme.tint(Theme.accent, 0.45))
               : (control.flat ? (control.down ? Theme.tint(Theme.quaternaryFill, 0.2) : "transparent")
                               : (control.down ? "#E0E0E5" : "#FFFFFF"))
        border.width: control.prominent || control.flat ? 0 : 1
        border.color: Theme.separator
    }
}
