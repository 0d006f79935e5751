import QtQuick
import QtQuick.Layouts
import Tarnwell

// Another window set the wallet up while this one was under way: why nothing chosen here
// opens it, before the window goes on to the wallet.
ColumnLayout {
    id: step
    objectName: "setUpElsewhereStep"

    required property OnboardingController controller

    visible: controller.holdsWindow
    anchors.centerIn: parent
    width: Math.min(parent.width, 420)
    spacing: 16
    OnboardingTitle { text: "Set up in another window" }
    OnboardingText {
        objectName: "setUpElsewhereText"
        text: step.controller.setUpElsewhereText
    }
    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        ActionButton {
            objectName: "setUpElsewhereContinue"
            text: "Continue to the wallet"
            prominent: true
            onClicked: step.controller.goOnToWallet()
        }
    }
}
