pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The Bitcoin sheet: the native SegWit account's balance and sync state, sends at a chosen
// fee rate, a fresh receive address on every visit, and the switch between mainnet and signet.
ChainScreen {
    id: screen
    objectName: "bitcoinView"

    readonly property alias controller: ctl

    Component.onCompleted: ctl.loadFees()

    BitcoinScreenController {
        id: ctl
        appState: AppState
        switchPasswordTyped: switchPasswordField.length > 0
        onSwitched: switchPasswordField.text = ""
    }

    // The switch password's one field, kept outside the overview so what is typed survives a
    // visit to another mode; the network panel shows it in its slot while the panel is there.
    PasswordField {
        id: switchPasswordField
        objectName: "switchPassword"
        visible: parent !== null && parent !== screen
        width: parent ? parent.width : 0
        placeholderText: "Vault password"
        font.pixelSize: Theme.callout
    }

    frame.controller: ctl
    frame.mainColor: "#FFCC00"
    frame.mainFillOpacity: 0.25
    frame.receiveCaption: "A fresh address is revealed on every use (privacy). Older addresses keep working."
    frame.receiveCaptionCentered: true
    frame.receiveWaits: true
    frame.receiveError: ctl.flow.errorMessage
    frame.sentTitle: "Transaction broadcast"
    frame.linkLabel: "View on " + ctl.explorerHost
    onReceiveShown: ctl.revealAddress()

    frame.overviewComponent: Component {
        ChainOverview {
            controller: ctl
            cardSpacing: 8
            caption: "Native SegWit (BIP-84) from your existing recovery phrase. Sync, fees and broadcast via "
                     + ctl.explorerHost + " — keyless, with automatic fallback."
            captionName: "btcCaption"
            actions.refreshName: "syncButton"
            actions.refreshTip: "Sync now"
            actions.refreshEnabled: ctl.syncEnabled
            onReceiveChosen: ctl.clearReceiveAddress()
            // The network is switched with the vault password, in its own panel.
            networkPickerShown: false

            BalanceRow {
                id: btcRow
                asset: ctl.assetRows[0]
                amountName: "btcTotal"; fiatName: "btcFiat"
            }
            CaptionLabel {
                objectName: "btcPending"
                visible: text !== ""
                text: btcRow.asset.note
                color: Theme.orange
            }
            RowLayout {
                objectName: "btcSyncing"
                visible: ctl.syncing
                spacing: 6
                Spinner { running: parent.visible; size: 16 }
                Label { text: "Syncing…"; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            }
            IconNote {
                objectName: "btcError"
                icon: "wifi.exclamationmark"
                text: ctl.chainError
            }

            footerShown: true
            footer: Disclosure {
                title: "Network"
                buttonName: "networkDisclosure"
                contentName: "networkPanel"
                expanded: ctl.networkPanelOpen
                onToggled: ctl.networkPanelOpen = !ctl.networkPanelOpen
                CaptionLabel {
                    text: "Switching re-derives your Bitcoin wallet on the other network. Enter your vault password to apply."
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item {
                        id: switchPasswordSlot
                        Layout.fillWidth: true
                        implicitHeight: switchPasswordField.implicitHeight
                        Component.onCompleted: switchPasswordField.parent = switchPasswordSlot
                    }
                    ActionButton {
                        objectName: "switchButton"
                        text: ctl.switchLabel
                        enabled: ctl.switchAllowed
                        onClicked: ctl.switchNetwork(switchPasswordField)
                    }
                }
                RowLayout {
                    objectName: "switchProgress"
                    visible: ctl.switching
                    spacing: 6
                    Spinner { objectName: "switchSpinner"; running: parent.visible }
                    Label { text: "Switching network…"; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }
                // A failed switch (a wrong password, say) shows here too, where it was made.
                ErrorLabel {
                    objectName: "switchError"
                    message: ctl.flow.errorMessage
                }
            }
        }
    }

    frame.sendFormComponent: Component {
        SendForm {
            controller: ctl
            busy: ctl.formBusy
            recipientPlaceholder: "Recipient (bc1q… / tb1q…)"
            invalidRecipientText: "Not a valid " + ctl.networkName + " address"
            recipientNoteName: "recipientInvalid"
            recipientNoteTextName: "recipientInvalidText"
            balanceText: ctl.balanceLine
            RowLayout {
                objectName: "feeRow"
                visible: ctl.feeOptions.length > 0
                Label { text: "Fee"; font.pixelSize: Theme.body }
                ComboBox {
                    objectName: "feePicker"
                    Layout.fillWidth: true
                    textRole: "text"
                    model: ctl.feeOptions
                    // Read again once the model is filled.
                    currentIndex: count > 0 ? ctl.selectedFeeIndex : -1
                    // A new model puts the box on its first row: take the chosen rate's row again.
                    onModelChanged: currentIndex = Qt.binding(() => count > 0 ? ctl.selectedFeeIndex : -1)
                    // The rate the next review prepares at, whichever row the box is on.
                    displayText: ctl.selectedFeeText
                    onActivated: index => ctl.chooseFee(index)
                    font.pixelSize: Theme.body
                }
            }
        }
    }

    frame.confirmComponent: Component {
        ConfirmView {
            id: confirm
            controller: ctl
            feeLabel: "Fee"
            busy: ctl.confirmBusy
        }
    }
}
