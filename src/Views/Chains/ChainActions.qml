import QtQuick
import QtQuick.Layouts
import Tarnwell

// The overview's actions: "Send" and "Receive" switch the controller's mode; the round button
// asks for a refresh.
RowLayout {
    id: actions

    required property ChainScreenController controller
    property string refreshName: "refreshButton"
    property string refreshTip: "Refresh"
    property bool refreshEnabled: true

    signal refreshRequested()
    // After the mode is Receive.
    signal receiveChosen()

    Layout.fillWidth: true
    spacing: 12

    // The same preferred width for both, so the row's room is shared out evenly.
    ActionButton {
        objectName: "sendButton"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        text: "Send"
        iconName: "arrow.up.circle.fill"
        prominent: true
        onClicked: actions.controller.mode = ChainScreenController.Send
    }
    ActionButton {
        objectName: "receiveButton"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        text: "Receive"
        iconName: "arrow.down.circle"
        onClicked: {
            actions.controller.mode = ChainScreenController.Receive
            actions.receiveChosen()
        }
    }
    ActionButton {
        objectName: actions.refreshName
        iconName: "arrow.clockwise"
        iconOnly: true
        toolTip: actions.refreshTip
        enabled: actions.refreshEnabled
        onClicked: actions.refreshRequested()
    }
}
