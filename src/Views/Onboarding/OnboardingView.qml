pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The first-run flow: create a wallet with a verified backup, or import a phrase.
Item {
    id: root
    objectName: "onboardingView"

    readonly property OnboardingController flow: controller

    OnboardingController {
        id: controller
        appState: AppState
        onFieldsCleared: {
            passwordField.text = ""
            confirmField.text = ""
            importEditor.text = ""
            root.clearVerifyInputs()
        }
        onVerifyInputsCleared: root.clearVerifyInputs()
    }

    function clearVerifyInputs() {
        for (let i = 0; i < verifyRepeater.count; ++i)
            verifyRepeater.itemAt(i).entry = ""
    }

    // The error text of every step but the welcome and phrase steps.
    component ErrorText: Label {
        objectName: "errorText"
        visible: controller.errorMessage !== ""
        text: controller.errorMessage
        color: Theme.red
        font.pixelSize: Theme.callout
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    // Where a step's error text stands: one line is kept for it while there is none, so a
    // message that appears moves nothing; `extra` is what a longer one adds, by which its
    // step moves up so that the buttons below stay where they were.
    component ErrorSlot: Item {
        readonly property real extra: Math.max(0, height - oneLine.implicitHeight)
        Layout.fillWidth: true
        implicitHeight: error.visible ? error.implicitHeight : oneLine.implicitHeight
        ErrorText {
            id: error
            width: parent.width
        }
        Label {
            id: oneLine
            visible: false
            text: " "
            font: error.font
        }
    }
    component Title: Label {
        font.pixelSize: Theme.title2
        font.bold: true
    }
    component Explanation: Label {
        color: Theme.secondaryText
        font.pixelSize: Theme.body
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    component ButtonRow: RowLayout {
        property alias backText: back.text
        property alias mainText: main.text
        property string backName
        property string mainName
        signal backClicked()
        signal mainClicked()
        Layout.fillWidth: true
        spacing: 8
        ActionButton {
            id: back
            objectName: parent.backName
            enabled: controller.controlsEnabled
            onClicked: parent.backClicked()
        }
        Item { Layout.fillWidth: true }
        Spinner {
            objectName: "sealingSpinner"
            visible: controller.saving
            running: visible
            size: 18
        }
        Label {
            objectName: "sealingText"
            visible: controller.saving
            text: controller.savingText
            color: Theme.secondaryText
            font.pixelSize: Theme.body
        }
        ActionButton {
            id: main
            objectName: parent.mainName
            prominent: true
            enabled: controller.controlsEnabled
            onClicked: parent.mainClicked()
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 32

        // Welcome
        ColumnLayout {
            objectName: "welcomeStep"
            visible: controller.step === OnboardingController.Welcome
            anchors.centerIn: parent
            width: Math.min(parent.width, 480)
            spacing: 20
            SymbolIcon {
                name: "lock.shield"
                size: 56
                color: Theme.blue
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "Tarnwell"
                font.pixelSize: Theme.largeTitle
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "Self-custody wallet for stablecoins, ETH and Bitcoin —\n"
                      + "11 EVM chains + Bitcoin from one recovery phrase.\n"
                      + "Keys are encrypted locally with Tarnwell's own vault format; they never leave this computer."
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondaryText
                font.pixelSize: Theme.body
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            ColumnLayout {
                spacing: 12
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                ActionButton {
                    objectName: "createButton"
                    text: "Create a new wallet"
                    prominent: true
                    large: true
                    Layout.preferredWidth: 260
                    onClicked: controller.createNew()
                }
                ActionButton {
                    objectName: "importButton"
                    text: "Import an existing wallet"
                    large: true
                    Layout.preferredWidth: 260
                    onClicked: controller.importExisting()
                }
            }
        }

        // Password
        ColumnLayout {
            objectName: "passwordStep"
            visible: controller.step === OnboardingController.SetPassword
            // Typing starts in the password field whenever the step appears.
            onVisibleChanged: if (visible) passwordField.forceActiveFocus()
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -passwordError.extra / 2
            width: Math.min(parent.width, 420)
            spacing: 16
            Title { text: "Choose a vault password" }
            Explanation {
                text: "This password encrypts your recovery phrase on this computer (AES-256-GCM). It cannot be recovered — if you forget it, only your recovery phrase can restore the wallet."
            }
            PasswordField {
                id: passwordField
                objectName: "passwordField"
                placeholderText: "Password (min. 8 characters)"
                enabled: controller.controlsEnabled
                Layout.fillWidth: true
            }
            PasswordField {
                id: confirmField
                objectName: "confirmField"
                placeholderText: "Confirm password"
                enabled: controller.controlsEnabled
                Layout.fillWidth: true
            }
            ErrorSlot { id: passwordError }
            ButtonRow {
                backText: "Back"
                mainText: "Continue"
                backName: "passwordBack"
                mainName: "passwordContinue"
                onBackClicked: controller.reset()
                onMainClicked: controller.continueWithPassword(passwordField, confirmField)
            }
        }

        // The new phrase
        ColumnLayout {
            objectName: "mnemonicStep"
            visible: controller.step === OnboardingController.ShowMnemonic
            anchors.centerIn: parent
            width: Math.min(parent.width, 480)
            spacing: 16
            Title { text: "Your recovery phrase" }
            Explanation {
                text: "Write these 12 words down on paper, in order. Anyone with these words controls your funds. Tarnwell will never show them again without your password."
            }
            // Made while the step shows and gone once it is left: the cells sit in a plain
            // Grid, outside any Layout. Each word reaches its label from C++, never as a
            // script string.
            Item {
                Layout.fillWidth: true
                implicitHeight: wordGrid.height
                Grid {
                    id: wordGrid
                    width: parent.width
                    columns: 3
                    rowSpacing: 10
                    columnSpacing: 10
                    readonly property real cellWidth: Math.max(10, (width - 2 * columnSpacing) / 3)
                    Repeater {
                        objectName: "wordCells"
                        model: controller.shownWordCount
                        Rectangle {
                            id: wordCell
                            required property int index
                            width: wordGrid.cellWidth
                            implicitHeight: cell.implicitHeight + 16
                            radius: 6
                            color: Theme.tint(Theme.quaternaryFill, 0.5 * 0.18)
                            RowLayout {
                                id: cell
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 6
                                Label {
                                    id: wordNumber
                                    objectName: "wordNumber" + wordCell.index
                                    text: (wordCell.index + 1) + "."
                                    color: Theme.secondaryText
                                    // Digits of one width, right-aligned in a column as wide as "24.",
                                    // so the words line up whatever their number.
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: Theme.body
                                    horizontalAlignment: Text.AlignRight
                                    Layout.preferredWidth: numberWidth.advanceWidth
                                    TextMetrics {
                                        id: numberWidth
                                        font: wordNumber.font
                                        text: "24."
                                    }
                                }
                                Label {
                                    id: wordText
                                    objectName: "wordText" + wordCell.index
                                    Component.onCompleted: controller.showWord(wordText, wordCell.index)
                                    font.pixelSize: Theme.body
                                    font.weight: Font.Medium
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }
                    }
                }
            }
            ButtonRow {
                backText: "Back"
                mainText: "I wrote it down — verify"
                backName: "mnemonicBack"
                mainName: "mnemonicVerify"
                onBackClicked: controller.backToPassword(false)
                onMainClicked: controller.drawVerification()
            }
        }

        // Verification of three words
        ColumnLayout {
            id: verifyStep
            objectName: "verifyStep"
            visible: controller.step === OnboardingController.VerifyMnemonic
            // Typing starts in the first word field whenever the step appears.
            onVisibleChanged: if (visible && verifyRepeater.count > 0) verifyStep.focusWord(verifyRepeater.itemAt(0))
            // A row of the repeater below: the repeater hands it out as a plain Item.
            function focusWord(row) { row.focusField() }
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -verifyError.extra / 2
            width: Math.min(parent.width, 420)
            spacing: 16
            Title { text: "Verify your backup" }
            Explanation { text: "Enter the requested words from your written backup." }
            // Rebuilt with every draw: the rows sit in a plain Column, outside any Layout.
            Column {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    id: verifyRepeater
                    model: controller.verifyIndices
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
                            enabled: controller.controlsEnabled
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            ErrorSlot { id: verifyError }
            ButtonRow {
                backText: "Show phrase again"
                mainText: "Confirm"
                backName: "verifyBack"
                mainName: "verifyConfirm"
                onBackClicked: controller.showPhraseAgain()
                // The fields themselves: C++ reads the typed words.
                onMainClicked: {
                    const fields = []
                    for (let i = 0; i < verifyRepeater.count; ++i)
                        fields.push(verifyRepeater.itemAt(i).field)
                    controller.confirm(fields)
                }
            }
        }

        // Import
        ColumnLayout {
            objectName: "importStep"
            visible: controller.step === OnboardingController.ImportPhrase
            // Typing starts in the phrase box whenever the step appears.
            onVisibleChanged: if (visible) importEditor.forceActiveFocus()
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -importError.extra / 2
            width: Math.min(parent.width, 480)
            spacing: 16
            Title { text: "Import wallet" }
            Explanation { text: "Enter your 12- or 24-word recovery phrase, separated by spaces." }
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
                        enabled: controller.controlsEnabled
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        background: null
                    }
                }
            }
            ErrorSlot { id: importError }
            ButtonRow {
                backText: "Back"
                mainText: "Import"
                backName: "importBack"
                mainName: "importConfirm"
                onBackClicked: controller.backToPassword(true)
                onMainClicked: controller.importPhrase(importEditor)
            }
        }
    }
}
