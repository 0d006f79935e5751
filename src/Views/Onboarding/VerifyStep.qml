pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// Three words of the new phrase, asked back; C++ reads the fields.
ColumnLayout {
    id: step
    objectName: "verifyStep"

    required property OnboardingController controller

    visible: controller.step === OnboardingController.VerifyMnemonic
    // Typing starts in the first word field whenever the step appears.
    onVisibleChanged: if (visible && verifyRepeater.count > 0) step.focusWord(verifyRepeater.itemAt(0))
    // A row of the repeater below: the repeater hands it out as a plain Item.
    function focusWord(row) { row.focusField() }
    function clearInputs() {
        for (let i = 0; i < verifyRepeater.count; ++i)
            verifyRepeater.itemAt(i).entry = ""
    }
    anchors.centerIn: parent
    anchors.verticalCenterOffset: -verifyError.extra / 2
    width: Math.min(parent.width, 420)
    spacing: 16

    OnboardingTitle { text: "Verify your backup" }
    OnboardingText { text: "Enter the requested words from your written backup." }
    // Rebuilt with every draw: the rows sit in a plain Column, outside any Layout.
    Column {
        Layout.fillWidth: true
        spacing: 16
        Repeater {
            id: verifyRepeater
            model: step.controller.verifyIndices
            RowLayout {
                id: verifyRow
                required property int index
                required property int modelData
                property alias entry: wordField.text
                readonly property alias field: wordField
                function focusField() { wordField.forceActiveFocus() }
                width: parent ? parent.width : 0
                Label {
                    text: "Word #" + (verifyRow.modelData + 1)
                    font.pixelSize: Theme.body
                    Layout.preferredWidth: 90
                }
                TextField {
                    id: wordField
                    objectName: "verifyField" + verifyRow.index
                    placeholderText: "word"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    enabled: step.controller.controlsEnabled
                    Layout.fillWidth: true
                }
            }
        }
    }
    OnboardingErrorSlot {
        id: verifyError
        controller: step.controller
    }
    OnboardingButtons {
        controller: step.controller
        backText: "Show phrase again"
        mainText: "Confirm"
        backName: "verifyBack"
        mainName: "verifyConfirm"
        onBackClicked: step.controller.showPhraseAgain()
        // The fields themselves: C++ reads the typed words.
        onMainClicked: {
            const fields = []
            for (let i = 0; i < verifyRepeater.count; ++i)
                fields.push(verifyRepeater.itemAt(i).field)
            step.controller.confirm(fields)
        }
    }
    Connections {
        target: step.controller
        function onFieldsCleared() { step.clearInputs() }
        function onVerifyInputsCleared() { step.clearInputs() }
    }
}
