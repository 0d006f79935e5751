import QtQuick
import QtQuick.Layouts
import Tarnwell

// The buttons under a step of a send: "Back" on the left; on the right a spinner while the
// step works and the step's prominent action, which waits for the work to end.
RowLayout {
    id: buttons

    property string backName: ""
    property string actionName: ""
    property string actionText: ""
    property bool actionEnabled: true
    property bool busy: false

    signal back()
    signal action()

    Layout.fillWidth: true

    ActionButton { objectName: buttons.backName; text: "Back"; onClicked: buttons.back() }
    Item { Layout.fillWidth: true }
    Spinner { visible: buttons.busy; running: visible; size: 20 }
    ActionButton {
        objectName: buttons.actionName
        text: buttons.actionText
        prominent: true
        enabled: buttons.actionEnabled && !buttons.busy
        onClicked: buttons.action()
    }
}
