import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// Where a step's error text stands: one line is kept for it while there is none, so a
// message that appears moves nothing; `extra` is what a longer one adds, by which its step
// moves up so that the buttons below stay where they were.
Item {
    id: slot

    required property OnboardingController controller
    readonly property real extra: Math.max(0, height - oneLine.implicitHeight)

    Layout.fillWidth: true
    implicitHeight: error.visible ? error.implicitHeight : oneLine.implicitHeight
    Label {
        id: error
        objectName: "errorText"
        width: parent.width
        visible: slot.controller.errorMessage !== ""
        text: slot.controller.errorMessage
        color: Theme.red
        font.pixelSize: Theme.callout
        wrapMode: Text.WordWrap
    }
    Label {
        id: oneLine
        visible: false
        text: " "
        font: error.font
    }
}
