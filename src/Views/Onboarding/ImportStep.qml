import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A recovery phrase to import; C++ reads the box.
ColumnLayout {
    id: step
    objectName: "importStep"

    required property OnboardingController controller

    visible: controller.step === OnboardingController.ImportPhrase
    // Typing starts in the phrase box whenever the step appears.
    onVisibleChanged: if (visible) importEditor.forceActiveFocus()
    anchors.centerIn: parent
    anchors.verticalCenterOffset: -importError.extra / 2
    width: Math.min(parent.width, 480)
    spacing: 16
    OnboardingTitle { text: "Import wallet" }
    OnboardingText { text: "Enter your 12- or 24-word recovery phrase, separated by spaces." }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 90
        radius: 6
        color: "transparent"
        border.width: 1
        border.color: Theme.tint(Theme.quaternaryFill, 0.35)
        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            TextArea {
                id: importEditor
                objectName: "importEditor"
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.body
                wrapMode: TextEdit.Wrap
                enabled: step.controller.controlsEnabled
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                background: null
            }
        }
    }
    OnboardingErrorSlot {
        id: importError
        controller: step.controller
    }
    OnboardingButtons {
        controller: step.controller
        backText: "Back"
        mainText: "Import"
        backName: "importBack"
        mainName: "importConfirm"
        onBackClicked: step.controller.backToPassword(true)
        onMainClicked: step.controller.importPhrase(importEditor)
    }
    Connections {
        target: step.controller
        function onFieldsCleared() { importEditor.text = "" }
    }
}
