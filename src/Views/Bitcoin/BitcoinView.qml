import QtQuick
import Tarnwell
import QtQuick.Controls
import QtQuick.Layouts

// The Bitcoin sheet: the native SegWit account's balance and sync state, sends at a chosen
// fee rate, a fresh receive address on every visit, and the switch between mainnet and signet.
Item {
    id: screen
    objectName: "bitcoinView"

    signal dismissRequested()

    readonly property alias frame: frame
    readonly property alias controller: controller
    property bool showNetworkSwitch: false

    readonly property var balance: AppState.btcBalance
    readonly property bool hasBalance: balance !== undefined && balance !== null
    readonly property string totalSats: hasBalance ? String(balance.totalSats) : "0"
    readonly property bool hasPending: hasBalance && String(balance.pendingSats) !== "0"
    readonly property bool onMainnet: AppState.btcNetwork === "mainnet"

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    width: implicitWidth
    height: implicitHeight

    function hasText(value) { return value !== undefined && value !== null && String(value) !== "" }
    function btc(sats) { return Format.tokenAmount(String(sats), 8) }

    Component.onCompleted: controller.loadFees()

    BitcoinScreenController {
        id: controller
        onModeChanged: frame.mode = mode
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

    ChainScreenFrame {
        id: frame
        title: "Bitcoin"
        testLabel: "SIGNET · test"
        mainColor: "#FFCC00"
        mainFillOpacity: 0.25
        isTestNetwork: !screen.onMainnet
        onModeChanged: controller.mode = mode
        receiveAddress: controller.receiveAddress
        receiveCaption: "A fresh address is revealed on every use (privacy). Older addresses keep working."
        receiveCaptionCentered: true
        receiveWaits: true
        receiveError: controller.errorMessage
        resultText: controller.sentResult
        hasPrepared: controller.hasPrepared
        sentTitle: "Transaction broadcast"
        linkLabel: "View on " + controller.explorerHost
        linkURL: controller.explorerURL
        overviewComponent: overview
        sendFormComponent: sendForm
        confirmComponent: confirmView
        onDismissRequested: screen.dismissRequested()
        onSentDone: controller.sentDone()
        onReceiveShown: controller.revealAddress()
    }

    Component {
        id: overview
        ColumnLayout {
            spacing: 14

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: card.implicitHeight + 28
                radius: 10
                color: Theme.tint(Theme.quaternaryFill, 0.08)
                ColumnLayout {
                    id: card
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.alignment: Qt.AlignTop
                            text: "BTC"
                            font.pixelSize: Theme.headline
                            font.bold: true
                        }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "btcTotal"
                                Layout.alignment: Qt.AlignRight
                                // Before the first successful scan nothing is known yet: no bare "0 BTC".
                                text: screen.hasBalance ? screen.btc(screen.totalSats) + " BTC" : "Not scanned yet"
                                font.pixelSize: 26
                                font.bold: true
                            }
                            Label {
                                objectName: "btcFiat"
                                Layout.alignment: Qt.AlignRight
                                visible: text !== ""
                                text: screen.hasBalance
                                      ? Format.fiatLine(screen.totalSats, 8, "BTC", AppState.fiatPrices,
                                                        AppState.pricesEnabled, AppState.fiatCurrency)
                                      : ""
                                font.pixelSize: Theme.caption
                                color: Theme.secondaryText
                            }
                        }
                    }
                    Label {
                        objectName: "btcPending"
                        visible: screen.hasPending
                        text: screen.hasPending
                              ? screen.btc(screen.balance.confirmedSats) + " confirmed + " + screen.btc(screen.balance.pendingSats) + " pending"
                              : ""
                        font.pixelSize: Theme.caption
                        color: Theme.orange
                    }
                    RowLayout {
                        objectName: "btcSyncing"
                        visible: AppState.btcSyncing
                        spacing: 6
                        Spinner { running: parent.visible; size: 16 }
                        Label { text: "Syncing…"; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    }
                    RowLayout {
                        objectName: "btcError"
                        visible: screen.hasText(AppState.btcError)
                        spacing: 4
                        SymbolIcon { name: "wifi.exclamationmark"; size: Theme.caption + 2; color: Theme.orange }
                        Label {
                            Layout.fillWidth: true
                            text: screen.hasText(AppState.btcError) ? String(AppState.btcError) : ""
                            wrapMode: Text.WordWrap
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ActionButton {
                    objectName: "sendButton"
                    Layout.fillWidth: true
                    text: "Send"
                    iconName: "arrow.up.circle.fill"
                    prominent: true
                    onClicked: controller.mode = "send"
                }
                ActionButton {
                    objectName: "receiveButton"
                    Layout.fillWidth: true
                    text: "Receive"
                    iconName: "arrow.down.circle"
                    onClicked: {
                        controller.mode = "receive"
                        controller.clearReceiveAddress()
                    }
                }
                ActionButton {
                    objectName: "syncButton"
                    iconName: "arrow.clockwise"
                    iconOnly: true
                    toolTip: "Sync now"
                    // A press while a scan runs would only wait for that scan.
                    enabled: !AppState.btcSyncing
                    onClicked: AppState.refreshBitcoin()
                }
            }

            Label {
                objectName: "btcCaption"
                Layout.fillWidth: true
                text: "Native SegWit (BIP-84) from your existing recovery phrase. Sync, fees and broadcast via "
                      + controller.explorerHost + " — keyless, with automatic fallback."
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }

            // Network panel (a disclosure group)
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                AbstractButton {
                    objectName: "networkDisclosure"
                    onClicked: screen.showNetworkSwitch = !screen.showNetworkSwitch
                    contentItem: RowLayout {
                        spacing: 4
                        Label {
                            text: screen.showNetworkSwitch ? "\u25BE" : "\u25B8"
                            font.pixelSize: Theme.callout
                            color: Theme.secondaryText
                        }
                        Label { text: "Network"; font.pixelSize: Theme.callout }
                    }
                }
                ColumnLayout {
                    objectName: "networkPanel"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: screen.showNetworkSwitch
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: "Switching re-derives your Bitcoin wallet on the other network. Enter your vault password to apply."
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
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
                            onClicked: controller.switchNetwork(switchPasswordField.text)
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
                    Label {
                        objectName: "switchError"
                        Layout.fillWidth: true
                        visible: screen.hasText(controller.errorMessage)
                        text: visible ? String(controller.errorMessage) : ""
                        wrapMode: Text.WordWrap
                        font.pixelSize: Theme.callout
                        color: Theme.red
                    }
                }
            }
        }
    }

    Component {
        id: sendForm
        ColumnLayout {
            spacing: 12

            TextField {
                objectName: "recipientField"
                Layout.fillWidth: true
                placeholderText: "Recipient (bc1q… / tb1q…)"
                text: controller.recipient
                onTextEdited: controller.recipient = text
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.body
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            }
            RowLayout {
                objectName: "recipientInvalid"
                visible: controller.recipientInvalid
                spacing: 4
                SymbolIcon { name: "xmark.circle"; size: Theme.caption + 2; color: Theme.red }
                Label {
                    objectName: "recipientInvalidText"
                    text: "Not a valid " + controller.networkName + " address"
                    font.pixelSize: Theme.caption
                    color: Theme.red
                }
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    objectName: "amountField"
                    Layout.fillWidth: true
                    placeholderText: "Amount"
                    text: controller.amountInput
                    onTextEdited: controller.amountInput = text
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.body
                }
                Label { text: "BTC"; color: Theme.secondaryText }
            }
            Label {
                objectName: "balanceLine"
                text: "Balance: " + screen.btc(screen.totalSats) + " BTC"
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            RowLayout {
                objectName: "feeRow"
                visible: controller.fees !== undefined && controller.fees !== null
                Label { text: "Fee"; font.pixelSize: Theme.body }
                ComboBox {
                    id: feePicker
                    objectName: "feePicker"
                    Layout.fillWidth: true
                    readonly property var rates: controller.fees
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
                                        .indexOf(controller.selectedRate)
                                  : -1
                    onActivated: controller.selectedRate = currentValue
                    font.pixelSize: Theme.body
                }
            }
            Label {
                objectName: "formError"
                Layout.fillWidth: true
                visible: screen.hasText(controller.errorMessage)
                text: visible ? String(controller.errorMessage) : ""
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.callout
                color: Theme.red
            }
            RowLayout {
                Layout.fillWidth: true
                ActionButton {
                    objectName: "formBack"
                    text: "Back"
                    onClicked: controller.backFromForm()
                }
                Item { Layout.fillWidth: true }
                ActionButton {
                    objectName: "reviewButton"
                    text: "Review"
                    prominent: true
                    enabled: controller.formValid
                    onClicked: controller.estimate()
                }
            }
        }
    }

    Component {
        id: confirmView
        ColumnLayout {
            spacing: 12
            readonly property var send: controller.prepared

            Label {
                text: "Confirm transaction"
                font.pixelSize: Theme.headline
                font.bold: true
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 16
                rowSpacing: 8

                Label { text: "Recipient"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                MonoLine {
                    objectName: "confirmRecipient"
                    Layout.fillWidth: true
                    text: send ? send.recipient : ""
                    pixelSize: Theme.callout
                }
                Label { text: "Amount"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                Label {
                    objectName: "confirmAmount"
                    text: send ? send.amountText : ""
                    font.pixelSize: Theme.callout
                    font.weight: Font.DemiBold
                }
                Label { text: "Network"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                Label { objectName: "confirmNetwork"; text: send ? send.networkName : ""; font.pixelSize: Theme.callout }
                Label { text: "Fee"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                Label { objectName: "confirmFee"; text: send ? send.feeText : ""; font.pixelSize: Theme.callout }
                Label { text: "Total"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                Label { objectName: "confirmTotal"; text: send ? send.totalText : ""; font.pixelSize: Theme.callout }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                placeholderText: "Vault password to sign"
                echoMode: TextInput.Password
            }
            Label {
                objectName: "confirmError"
                Layout.fillWidth: true
                visible: screen.hasText(controller.errorMessage)
                text: visible ? String(controller.errorMessage) : ""
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.callout
                color: Theme.red
            }
            RowLayout {
                Layout.fillWidth: true
                ActionButton {
                    objectName: "confirmBack"
                    text: "Back"
                    onClicked: {
                        passwordField.clear()
                        controller.backFromConfirm()
                    }
                }
                Item { Layout.fillWidth: true }
                Spinner {
                    visible: controller.sending
                    running: visible
                    size: 20
                }
                ActionButton {
                    objectName: "signButton"
                    text: "Sign & send"
                    prominent: true
                    enabled: passwordField.text !== "" && !controller.sending
                    onClicked: controller.broadcast(passwordField.text)
                }
            }
            Connections {
                target: controller
                function onPasswordUsed() { passwordField.clear() }
            }
        }
    }
}
