import QtQuick
import QtQuick.Layouts
import Tarnwell

// The vault password, typed twice; C++ reads both fields.
ColumnLayout {
    id: step
    objectName: "passwordStep"

    required property OnboardingController controller

    visible: controller.step === OnboardingController.SetPassword
    // Typing starts in the password field whenever the step appears.
    onVisibleChanged: if (visible) passwordField.forceActiveFocus()
    anchors.centerIn: parent
    anchors.verticalCenterOffset: -passwordError.extra / 2
    width: Math.min(parent.width, 420)
    spacing: 16
    OnboardingTitle { text: "Choose a vault password" }
    OnboardingText {
        text: "This password encrypts your recovery phrase on this computer (AES-256-GCM). It cannot be recovered — if you forget it, only your recovery phrase can restore the wallet."
    }
    PasswordField {
        id: passwordField
        objectName: "passwordField"
        choosing: true
        placeholderText: "Password (min. 8 characters)"
        enabled: step.controller.controlsEnabled
        Layout.fillWidth: true
    }
    PasswordField {
        id: confirmField
        objectName: "confirmField"
        choosing: true
        placeholderText: "Confirm password"
        enabled: step.controller.controlsEnabled
        Layout.fillWidth: true
    }
    OnboardingErrorSlot {
        id: passwordError
        controller: step.controller
    }
    OnboardingButtons {
        controller: step.controller
        backText: "Back"
        mainText: "Continue"
        backName: "passwordBack"
        mainName: "passwordContinue"
        onBackClicked: step.controller.reset()
        onMainClicked: step.controller.continueWithPassword(passwordField, confirmField)
    }
    Connections {
        target: step.controller
        function onFieldsCleared() {
            passwordField.text = ""
            confirmField.text = ""
        }
    }
}
