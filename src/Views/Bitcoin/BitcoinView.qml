import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The Bitcoin sheet: the native SegWit account's balance and sync state, sends at a chosen
// fee rate, a fresh receive address on every visit, and the switch between mainnet and signet.
ChainScreen {
    id: screen
    objectName: "bitcoinView"

    readonly property alias controller: ctl
    property bool showNetworkSwitch: false

    readonly property var balance: AppState.btcBalance
    readonly property bool hasBalance: balance !== undefined && balance !== null
    readonly property string totalSats: hasBalance ? String(balance.totalSats) : "0"
    readonly property bool hasPending: hasBalance && String(balance.pendingSats) !== "0"
    readonly property bool onMainnet: AppState.btcNetwork === "mainnet"

    function btc(sats) { return Format.tokenAmount(String(sats), 8) }

    Component.onCompleted: ctl.loadFees()

    BitcoinScreenController {
        id: ctl
        onSwitched: {
            switchPasswordField.clear()
            screen.showNetworkSwitch = false
        }
    }

    // Kept outside the overview so a typed switch password survives a visit to another mode.
    TextField {
        id: switchPasswordField
        objectName: "switchPasswordField"
        visible: false
        placeholderText: "Vault password"
        echoMode: TextInput.Password
    }

    frame.controller: ctl
    frame.title: NetworkInfo.chainName("bitcoin")
    frame.testLabel: "SIGNET · test"
    frame.mainColor: "#FFCC00"
    frame.mainFillOpacity: 0.25
    frame.isTestNetwork: ctl.testNetwork
    frame.receiveAddress: ctl.receiveAddress
    frame.receiveCaption: "A fresh address is revealed on every use (privacy). Older addresses keep working."
    frame.receiveCaptionCentered: true
    frame.receiveWaits: true
    frame.receiveError: ctl.errorMessage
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
            // A press while a scan runs would only wait for that scan.
            actions.refreshName: "syncButton"
            actions.refreshTip: "Sync now"
            actions.refreshEnabled: !AppState.btcSyncing
            onReceiveChosen: ctl.clearReceiveAddress()
            onRefreshRequested: AppState.refreshBitcoin()
            // The network is switched with the vault password, in its own panel.
            networkPickerShown: false

            BalanceRow {
                label: "BTC"
                labelOnTop: true
                // Before the first successful scan nothing is known yet: no bare "0 BTC".
                amount: screen.hasBalance ? screen.btc(screen.totalSats) + " BTC" : "Not scanned yet"
                units: screen.totalSats; decimals: 8; symbol: screen.hasBalance ? "BTC" : ""
                amountName: "btcTotal"; fiatName: "btcFiat"
            }
            CaptionLabel {
                objectName: "btcPending"
                visible: screen.hasPending
                text: screen.hasPending
                      ? screen.btc(screen.balance.confirmedSats) + " confirmed + " + screen.btc(screen.balance.pendingSats) + " pending"
                      : ""
                color: Theme.orange
            }
            RowLayout {
                objectName: "btcSyncing"
                visible: AppState.btcSyncing
                spacing: 6
                Spinner { running: parent.visible; size: 16 }
                Label { text: "Syncing…"; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            }
            IconNote {
                objectName: "btcError"
                icon: "wifi.exclamationmark"
                text: AppState.btcError ?? ""
            }

            footer: Disclosure {
                title: "Network"
                buttonName: "networkDisclosure"
                contentName: "networkPanel"
                expanded: screen.showNetworkSwitch
                onToggled: screen.showNetworkSwitch = !screen.showNetworkSwitch
                CaptionLabel {
                    text: "Switching re-derives your Bitcoin wallet on the other network. Enter your vault password to apply."
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        objectName: "switchPassword"
                        Layout.fillWidth: true
                        placeholderText: "Vault password"
                        echoMode: TextInput.Password
                        font.pixelSize: Theme.callout
                        text: switchPasswordField.text
                        onTextEdited: switchPasswordField.text = text
                    }
                    ActionButton {
                        objectName: "switchButton"
                        text: screen.onMainnet ? "Switch to signet" : "Switch to mainnet"
                        enabled: switchPasswordField.text !== "" && !AppState.btcSwitching
                        onClicked: ctl.switchNetwork(switchPasswordField.text)
                    }
                }
                RowLayout {
                    objectName: "switchProgress"
                    visible: AppState.btcSwitching
                    spacing: 6
                    BusyIndicator { running: parent.visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: "Switching network…"; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                }
                // A failed switch (a wrong password, say) shows here too, where it was made.
                ErrorLabel {
                    objectName: "switchError"
                    message: ctl.errorMessage
                }
            }
        }
    }

    frame.sendFormComponent: Component {
        SendForm {
            controller: ctl
            recipientPlaceholder: "Recipient (bc1q… / tb1q…)"
            invalidRecipientText: "Not a valid " + ctl.networkName + " address"
            recipientNoteName: "recipientInvalid"
            recipientNoteTextName: "recipientInvalidText"
            unit: "BTC"
            balanceText: "Balance: " + screen.btc(screen.totalSats) + " BTC"
            RowLayout {
                objectName: "feeRow"
                visible: ctl.fees !== undefined && ctl.fees !== null
                Label { text: "Fee"; font.pixelSize: Theme.body }
                ComboBox {
                    objectName: "feePicker"
                    Layout.fillWidth: true
                    readonly property var rates: ctl.fees
                    textRole: "text"
                    valueRole: "value"
                    model: rates ? [
                        { text: "Fast (~10 min) · " + rates.fastest + " sat/vB", value: Number(rates.fastest) },
                        { text: "Normal (~30 min) · " + rates.halfHour + " sat/vB", value: Number(rates.halfHour) },
                        { text: "Slow (~1 h) · " + rates.hour + " sat/vB", value: Number(rates.hour) },
                        { text: "Economy · " + rates.economy + " sat/vB", value: Number(rates.economy) }
                    ] : []
                    // Read from the rates themselves (and the count, so it is read again once
                    // the model is filled): indexOfValue() alone is not re-evaluated then.
                    currentIndex: count > 0 && rates
                                  ? [rates.fastest, rates.halfHour, rates.hour, rates.economy].map(Number)
                                        .indexOf(ctl.selectedRate)
                                  : -1
                    onActivated: ctl.selectedRate = currentValue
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
            busy: ctl.sending
        }
    }
}
