import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// An ErrorLabel in a place kept for it: while there is no message one empty line stands there,
// so a message that appears moves nothing below it; a longer one adds its further lines,
// `extra`, which push down what follows. So it stands under the button whose press brings it,
// never above. `name` is the object name of the text itself, which shows only with a message.
Item {
    id: slot

    property alias message: label.message
    property alias name: label.objectName
    property alias horizontalAlignment: label.horizontalAlignment
    readonly property real extra: Math.max(0, height - oneLine.implicitHeight)

    Layout.fillWidth: true
    implicitHeight: label.visible ? label.implicitHeight : oneLine.implicitHeight

    ErrorLabel {
        id: label
        width: slot.width
    }
    Label {
        id: oneLine
        visible: false
        text: " "
        font: label.font
    }
}
