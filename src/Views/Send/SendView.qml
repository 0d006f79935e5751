import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The EVM send sheet: form, confirmation with the vault password, progress and result.
// The logic lives in SendController; this file lays it out.
SheetScreen {
    id: root
    objectName: "sendView"

    readonly property alias controller: controller
    escapeCloses: controller.flow.escapeCloses

    implicitWidth: 460
    implicitHeight: column.implicitHeight + 48

    SendController {
        id: controller
        appState: AppState
        // The password passes from its field to C++ only: a script that read it would keep a
        // copy until its heap is next collected.
        onPasswordUsed: signStep.emptyPassword()
    }

    // A typed password never outlives the sheet.
    Component.onDestruction: signStep.emptyPassword()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: controller.flow.sendPiece === SendFlow.Sent || controller.flow.sendPiece === SendFlow.Unknown
        onActivated: root.dismissRequested()
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Send"
                font.pixelSize: Theme.title2
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            NetworkBadge {
                objectName: "sendBadge"
                network: controller.shownNetwork
            }
        }

        // --- the form (also while estimating) ---
        ColumnLayout {
            objectName: "sendForm"
            visible: controller.flow.sendPiece === SendFlow.Form
            // Back from the confirmation, typing goes on in the form.
            onVisibleChanged: if (visible) recipientField.forceActiveFocus()
            Layout.fillWidth: true
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "Asset"; font.pixelSize: Theme.body }
                ComboBox {
                    objectName: "assetPicker"
                    Layout.fillWidth: true
                    model: controller.assets
                    currentIndex: controller.assetIndex
                    onActivated: index => controller.assetIndex = index
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                TextField {
                    id: recipientField
                    objectName: "recipientField"
                    Layout.fillWidth: true
                    // Typing starts here when the sheet opens.
                    focus: true
                    placeholderText: "Recipient address (0x…)"
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.body
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: controller.flow.recipient
                    onTextEdited: controller.flow.recipient = text
                }
                RowLayout {
                    objectName: "recipientVerdict"
                    // Its line is kept while there is no verdict, so one that appears moves
                    // nothing below it.
                    opacity: controller.verdict !== SendController.Empty ? 1 : 0
                    spacing: 4
                    readonly property color tone: controller.verdict === SendController.Valid ? Theme.green
                                                  : controller.verdict === SendController.NoChecksum ? Theme.orange : Theme.red
                    SymbolIcon {
                        name: controller.verdict === SendController.Valid ? "checkmark.circle"
                              : controller.verdict === SendController.NoChecksum ? "exclamationmark.triangle" : "xmark.circle"
                        size: Theme.caption + 2
                        color: parent.tone
                    }
                    Label {
                        objectName: "recipientVerdictText"
                        Layout.fillWidth: true
                        text: controller.verdictText
                        color: parent.tone
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        objectName: "amountField"
                        Layout.fillWidth: true
                        placeholderText: "Amount"
                        font.family: Theme.monospaceFamily
                        font.pixelSize: Theme.body
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: controller.flow.amountInput
                        onTextEdited: controller.flow.amountInput = text
                    }
                    Label {
                        text: controller.assetSymbol
                        color: Theme.secondaryText
                        font.pixelSize: Theme.body
                    }
                    ActionButton {
                        objectName: "maxButton"
                        text: "Max"
                        font.pixelSize: Theme.callout
                        verticalPadding: 3
                        horizontalPadding: 8
                        onClicked: controller.fillMax()
                    }
                }
                Label {
                    objectName: "balanceLine"
                    text: controller.balanceText
                    color: Theme.secondaryText
                    font.pixelSize: Theme.caption
                }
            }

            RowLayout {
                Layout.fillWidth: true
                ActionButton {
                    objectName: "cancelButton"
                    text: "Cancel"
                    onClicked: root.dismissRequested()
                }
                Item { Layout.fillWidth: true }
                Spinner {
                    visible: controller.flow.estimating
                    running: visible
                    size: 18
                }
                ActionButton {
                    objectName: "reviewButton"
                    text: "Review"
                    prominent: true
                    enabled: controller.flow.reviewEnabled
                    onClicked: controller.estimate()
                }
            }

            // Under the buttons: a message of any length leaves "Review" where it was pressed.
            ErrorSlot {
                name: "sendFormError"
                message: controller.flow.errorMessage
            }
        }

        // --- confirmation ---
        ColumnLayout {
            objectName: "sendConfirm"
            visible: controller.flow.sendPiece === SendFlow.Confirm && !controller.flow.sending
            // Typing starts in the password field whenever the confirmation appears.
            onVisibleChanged: if (visible) signStep.focusPassword()
            Layout.fillWidth: true
            spacing: 14

            Label {
                text: "Confirm transaction"
                font.pixelSize: Theme.headline
                font.bold: true
            }

            ConfirmRows {
                rows: controller.flow.confirmation
                feeLabel: "Max gas"
                feeName: "confirmMaxGas"
                wrapped: true
            }

            SignStep {
                id: signStep
                spacing: 14
                hint: "Enter your vault password to sign."
                placeholder: "Vault password"
                errorName: "sendConfirmError"
                backName: "backButton"
                errorMessage: controller.flow.errorMessage
                signAllowed: controller.flow.signAllowed
                onBack: controller.backFromConfirm()
                onSign: field => controller.broadcast(field)
            }
            Binding {
                target: controller.flow
                property: "passwordTyped"
                value: signStep.passwordTyped
            }
        }

        // --- signing and broadcasting ---
        RowLayout {
            objectName: "sendProgress"
            visible: controller.flow.sending
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 30
            Layout.bottomMargin: 30
            spacing: 8
            Spinner {
                running: parent.visible
                size: 18
            }
            Label {
                text: "Signing and broadcasting…"
                font.pixelSize: Theme.body
            }
        }

        // --- result ---
        ColumnLayout {
            objectName: "sendResult"
            visible: controller.flow.sendPiece === SendFlow.Sent
            Layout.fillWidth: true
            spacing: 14

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "paperplane.circle.fill"
                size: 40
                color: Theme.green
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Transaction broadcast"
                font.pixelSize: Theme.headline
                font.bold: true
            }
            TextInput {
                objectName: "sentHash"
                Layout.fillWidth: true
                horizontalAlignment: TextInput.AlignHCenter
                text: controller.flow.sentResult
                readOnly: true
                selectByMouse: true
                clip: true
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.caption
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Status will update in Activity once the network confirms it (usually a few seconds on Base)."
                color: Theme.secondaryText
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                ExplorerLink {
                    objectName: "explorerLink"
                    text: "View on the explorer"
                    url: controller.flow.explorerURL
                    message: explorerMessage
                    underlineOnHover: true
                }
                Item { Layout.fillWidth: true }
                ActionButton {
                    objectName: "doneButton"
                    text: "Done"
                    prominent: true
                    onClicked: root.dismissRequested()
                }
            }
            LinkMessage {
                id: explorerMessage
                objectName: "explorerMessage"
            }
        }

        // --- a broadcast whose outcome is unknown ---
        ColumnLayout {
            objectName: "sendUnknown"
            visible: controller.flow.sendPiece === SendFlow.Unknown
            Layout.fillWidth: true
            spacing: 14

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "exclamationmark.triangle"
                size: 40
                color: Theme.orange
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Outcome unknown"
                font.pixelSize: Theme.headline
                font.bold: true
            }
            UnknownMessage {
                text: controller.flow.unknownOutcome
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                // The whole hash, to select or copy and look up.
                TextEdit {
                    objectName: "unknownHash"
                    Layout.fillWidth: true
                    text: controller.flow.unknownIdentifier
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.callout
                }
                CopyButton {
                    objectName: "unknownCopy"
                    text: controller.flow.unknownIdentifier
                }
            }
            Label {
                Layout.fillWidth: true
                text: "It is listed in Activity as pending until the network confirms it."
                color: Theme.secondaryText
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                ExplorerLink {
                    objectName: "unknownExplorerLink"
                    text: "View on the explorer"
                    url: controller.flow.explorerURL
                    message: unknownExplorerMessage
                    underlineOnHover: true
                }
                Item { Layout.fillWidth: true }
                ActionButton {
                    objectName: "unknownDoneButton"
                    text: "Done"
                    prominent: true
                    onClicked: root.dismissRequested()
                }
            }
            LinkMessage {
                id: unknownExplorerMessage
                objectName: "unknownExplorerMessage"
            }
        }
    }
}
