import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The Tron account: USDT and the TRX that pays its fees, sends, the network choice.
Item {
    id: screen
    objectName: "tronView"

    signal dismissRequested()

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    width: frame.width
    height: frame.height

    readonly property bool mainnet: AppState.tronNetwork === "mainnet"
    readonly property var balances: AppState.tronBalances
    readonly property string trxSun: balances !== undefined ? balances.trxSun : "0"
    readonly property string usdtUnits: balances !== undefined ? balances.usdtUnits : "0"
    readonly property string trxText: Format.tokenAmount(trxSun, 6)
    readonly property string usdtText: Format.tokenAmount(usdtUnits, 6)
    property string password: ""

    function networkName(net) { return net === "mainnet" ? "Tron" : "Tron Nile" }
    function fiat(units, decimals, symbol) {
        return Format.fiatLine(units, decimals, symbol, AppState.fiatPrices, AppState.pricesEnabled, AppState.fiatCurrency)
    }

    TronScreenController {
        id: ctl
        onPasswordUsed: screen.password = ""
        onModeChanged: frame.mode = mode
    }

    ChainScreenFrame {
        id: frame
        title: "Tron"
        testLabel: "NILE \u00B7 test"
        mainColor: Theme.red
        mainFillOpacity: 0.22
        isTestNetwork: !screen.mainnet
        onModeChanged: ctl.mode = mode
        receiveAddress: AppState.tronAddress
        receiveCaption: "One address for TRX and every TRC-20 token on " + screen.networkName(AppState.tronNetwork) + "."
        resultText: ctl.sentTxid
        hasPrepared: ctl.prepared !== undefined
        linkLabel: "View on Tronscan"
        linkURL: ctl.explorerURL
        onSentDone: ctl.sentDone()
        onDismissRequested: screen.dismissRequested()
        overviewComponent: overview
        sendFormComponent: sendForm
        confirmComponent: confirmView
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
                    x: 14; y: 14
                    width: parent.width - 28
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: "USDT"; font.pixelSize: Theme.headline; font.bold: true }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "usdtBalance"
                                Layout.alignment: Qt.AlignRight
                                text: screen.usdtText
                                font.pixelSize: 26; font.bold: true
                            }
                            Label {
                                objectName: "usdtFiat"
                                Layout.alignment: Qt.AlignRight
                                text: screen.fiat(screen.usdtUnits, 6, "USDT")
                                visible: text !== ""
                                font.pixelSize: Theme.caption; color: Theme.secondaryText
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: "TRX (fees)"; font.pixelSize: Theme.subheadline; color: Theme.secondaryText }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "trxBalance"
                                Layout.alignment: Qt.AlignRight
                                text: screen.trxText + " TRX"
                                font.family: Theme.monospaceFamily
                                font.pixelSize: Theme.subheadline; color: Theme.secondaryText
                            }
                            Label {
                                objectName: "trxFiat"
                                Layout.alignment: Qt.AlignRight
                                text: screen.fiat(screen.trxSun, 6, "TRX")
                                visible: text !== ""
                                font.pixelSize: Theme.caption; color: Theme.secondaryText
                            }
                        }
                    }
                    RowLayout {
                        visible: AppState.tronError !== undefined
                        SymbolIcon { name: "wifi.exclamationmark"; size: Theme.caption + 2; color: Theme.orange }
                        Label {
                            objectName: "tronError"
                            text: AppState.tronError !== undefined ? AppState.tronError : ""
                            font.pixelSize: Theme.caption; color: Theme.orange
                            Layout.fillWidth: true; wrapMode: Text.WordWrap
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ActionButton {
                    objectName: "sendButton"; Layout.fillWidth: true
                    text: "Send"; iconName: "arrow.up.circle.fill"; prominent: true
                    onClicked: ctl.mode = "send"
                }
                ActionButton {
                    objectName: "receiveButton"; Layout.fillWidth: true
                    text: "Receive"; iconName: "arrow.down.circle"
                    onClicked: ctl.mode = "receive"
                }
                ActionButton {
                    objectName: "refreshButton"
                    iconName: "arrow.clockwise"; iconOnly: true; toolTip: "Refresh"
                    onClicked: AppState.refreshTron()
                }
            }
            Label {
                objectName: "caption"
                Layout.fillWidth: true; wrapMode: Text.WordWrap
                text: "secp256k1 at m/44'/195'/0'/0/0 from your existing recovery phrase. USDT transfers burn TRX for energy (~13\u201327 TRX without staked energy) \u2014 the exact estimate is shown before you sign."
                font.pixelSize: Theme.caption; color: Theme.secondaryText
            }
            SegmentedPicker {
                objectName: "networkPicker"
                label: "Network"
                options: ["Tron", "Tron Nile"]
                selectedIndex: screen.mainnet ? 0 : 1
                onPicked: (index) => AppState.switchTronNetwork(index === 0 ? "mainnet" : "nile")
            }
        }
    }

    Component {
        id: sendForm
        ColumnLayout {
            spacing: 12
            SegmentedPicker {
                objectName: "assetPicker"
                label: "Asset"
                options: ["USDT", "TRX"]
                selectedIndex: ctl.sendUSDT ? 0 : 1
                onPicked: (index) => ctl.sendUSDT = (index === 0)
            }
            TextField {
                objectName: "recipientField"
                Layout.fillWidth: true
                placeholderText: "Recipient (T\u2026)"
                text: ctl.recipient
                onTextChanged: ctl.recipient = text
                font.family: Theme.monospaceFamily; font.pixelSize: Theme.body
                inputMethodHints: Qt.ImhNoPredictiveText
            }
            RowLayout {
                visible: ctl.recipientInvalid
                SymbolIcon { name: "xmark.circle"; size: Theme.caption + 2; color: Theme.red }
                Label { objectName: "recipientError"; text: "Not a valid Tron address"; font.pixelSize: Theme.caption; color: Theme.red }
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    objectName: "amountField"
                    Layout.fillWidth: true
                    placeholderText: "Amount"
                    text: ctl.amountInput
                    onTextChanged: ctl.amountInput = text
                    font.family: Theme.monospaceFamily; font.pixelSize: Theme.body
                }
                Label { objectName: "amountUnit"; text: ctl.sendUSDT ? "USDT" : "TRX"; color: Theme.secondaryText }
            }
            Label {
                objectName: "balanceLine"
                text: "Balance: " + (ctl.sendUSDT ? screen.usdtText + " USDT" : screen.trxText + " TRX")
                font.pixelSize: Theme.caption; color: Theme.secondaryText
            }
            Label {
                objectName: "formError"
                visible: ctl.errorMessage !== undefined
                text: visible ? ctl.errorMessage : ""
                Layout.fillWidth: true; wrapMode: Text.WordWrap
                font.pixelSize: Theme.callout; color: Theme.red
            }
            RowLayout {
                Layout.fillWidth: true
                ActionButton { objectName: "formBack"; text: "Back"; onClicked: ctl.backFromForm() }
                Item { Layout.fillWidth: true }
                Spinner { visible: ctl.estimating; running: visible; size: 20 }
                ActionButton {
                    objectName: "reviewButton"; text: "Review"; prominent: true
                    enabled: ctl.formValid && !ctl.estimating
                    onClicked: ctl.estimate()
                }
            }
        }
    }

    Component {
        id: confirmView
        ColumnLayout {
            spacing: 12
            readonly property var send: ctl.prepared !== undefined ? ctl.prepared : ({})
            Label { text: "Confirm transaction"; font.pixelSize: Theme.headline; font.bold: true }
            GridLayout {
                columns: 2; columnSpacing: 16; rowSpacing: 8
                Label { text: "Recipient"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
                MonoLine { objectName: "confirmRecipient"; Layout.fillWidth: true; text: send.recipient || ""; pixelSize: Theme.callout }
                Label { text: "Amount"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
                Label { objectName: "confirmAmount"; text: send.amount || ""; font.pixelSize: Theme.callout; font.weight: Font.DemiBold }
                Label { text: "Network"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
                Label { objectName: "confirmNetwork"; text: send.network || ""; font.pixelSize: Theme.callout }
                Label { text: "Est. fee"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
                Label { objectName: "confirmFee"; text: send.fee || ""; font.pixelSize: Theme.callout }
            }
            RowLayout {
                visible: ctl.trxWarning
                SymbolIcon { name: "exclamationmark.triangle"; size: Theme.caption + 2; color: Theme.red }
                Label {
                    objectName: "trxWarning"
                    text: "Not enough TRX to cover the energy burn. Top up TRX first."
                    font.pixelSize: Theme.caption; color: Theme.red
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
            TextField {
                objectName: "passwordField"
                Layout.fillWidth: true
                placeholderText: "Vault password to sign"
                echoMode: TextInput.Password
                text: screen.password
                onTextChanged: screen.password = text
            }
            Label {
                objectName: "confirmError"
                visible: ctl.errorMessage !== undefined
                text: visible ? ctl.errorMessage : ""
                Layout.fillWidth: true; wrapMode: Text.WordWrap
                font.pixelSize: Theme.callout; color: Theme.red
            }
            RowLayout {
                Layout.fillWidth: true
                ActionButton {
                    objectName: "confirmBack"; text: "Back"
                    onClicked: { ctl.backFromConfirm(); screen.password = "" }
                }
                Item { Layout.fillWidth: true }
                Spinner { visible: ctl.sending; running: visible; size: 20 }
                ActionButton {
                    objectName: "signButton"; text: "Sign & send"; prominent: true
                    enabled: screen.password !== "" && !ctl.sending
                    onClicked: ctl.broadcast(screen.password)
                }
            }
        }
    }
}
