import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The TON account: TON and (on the main network) USDT balances, sends, the network choice.
Item {
    id: screen
    objectName: "tonView"

    signal dismissRequested()

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    width: frame.width
    height: frame.height

    readonly property bool mainnet: AppState.tonNetwork === "mainnet"
    readonly property var balances: AppState.tonBalancesState
    readonly property string nanotons: balances !== undefined ? balances.nanotons : "0"
    readonly property string usdtUnits: balances !== undefined ? balances.usdtUnits : "0"
    readonly property string tonText: Format.tokenAmount(nanotons, 9, 6)
    readonly property string usdtText: Format.tokenAmount(usdtUnits, 6)
    property string password: ""

    function networkName(net) { return net === "mainnet" ? "TON" : "TON Testnet" }
    function fiat(units, decimals, symbol) {
        return Format.fiatLine(units, decimals, symbol, AppState.fiatPrices, AppState.pricesEnabled, AppState.fiatCurrency)
    }

    TONScreenController {
        id: ctl
        onPasswordUsed: screen.password = ""
        onModeChanged: frame.mode = mode
    }

    ChainScreenFrame {
        id: frame
        title: "TON"
        testLabel: "TESTNET"
        mainColor: "#32ADE6"
        mainFillOpacity: 0.2
        isTestNetwork: !screen.mainnet
        onModeChanged: ctl.mode = mode
        receiveAddress: AppState.tonAddress
        receiveCaption: "One address for TON and every jetton on " + screen.networkName(AppState.tonNetwork) + "."
        resultText: ctl.sentRef
        hasPrepared: ctl.prepared !== undefined
        showIdentifier: false
        sentLine: "It will appear on the explorer within seconds."
        linkLabel: "View account on Tonviewer"
        linkURL: ctl.explorerURL
        showLink: AppState.tonAddress !== undefined && ctl.explorerURL !== ""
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
                        visible: screen.mainnet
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
                    Rectangle { visible: screen.mainnet; Layout.fillWidth: true; height: 1; color: Theme.separator }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: "TON (fees)"; font.pixelSize: Theme.subheadline; color: Theme.secondaryText }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "tonBalance"
                                Layout.alignment: Qt.AlignRight
                                text: screen.tonText + " TON"
                                font.family: Theme.monospaceFamily
                                font.pixelSize: Theme.subheadline; color: Theme.secondaryText
                            }
                            Label {
                                objectName: "tonFiat"
                                Layout.alignment: Qt.AlignRight
                                text: screen.fiat(screen.nanotons, 9, "TON")
                                visible: text !== ""
                                font.pixelSize: Theme.caption; color: Theme.secondaryText
                            }
                        }
                    }
                    Label {
                        objectName: "deployNote"
                        visible: screen.balances !== undefined && !screen.balances.deployed && screen.nanotons !== "0"
                        text: "Wallet contract deploys automatically with your first send."
                        font.pixelSize: Theme.caption; color: Theme.secondaryText
                        Layout.fillWidth: true; wrapMode: Text.WordWrap
                    }
                    RowLayout {
                        visible: AppState.tonError !== undefined
                        SymbolIcon { name: "wifi.exclamationmark"; size: Theme.caption + 2; color: Theme.orange }
                        Label {
                            objectName: "tonError"
                            text: AppState.tonError !== undefined ? AppState.tonError : ""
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
                    onClicked: AppState.refreshTON()
                }
            }
            Label {
                objectName: "caption"
                Layout.fillWidth: true; wrapMode: Text.WordWrap
                text: "ed25519 (wallet v4R2) from your existing recovery phrase \u2014 note: Tonkeeper's default import expects TON-native 24-word phrases, not BIP-39. USDT is a jetton: sends attach ~0.07 TON for fees, the unused part is refunded."
                font.pixelSize: Theme.caption; color: Theme.secondaryText
            }
            SegmentedPicker {
                objectName: "networkPicker"
                label: "Network"
                options: ["TON", "TON Testnet"]
                selectedIndex: screen.mainnet ? 0 : 1
                onPicked: (index) => AppState.switchTONNetwork(index === 0 ? "mainnet" : "testnet")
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
                // USDT is a main-network jetton; a USDT choice carried over to the test
                // network keeps the picker, so the way back to TON stays open.
                visible: screen.mainnet || ctl.sendUSDT
                options: ["TON", "USDT"]
                selectedIndex: ctl.sendUSDT ? 1 : 0
                onPicked: (index) => ctl.sendUSDT = (index === 1)
            }
            TextField {
                objectName: "recipientField"
                Layout.fillWidth: true
                placeholderText: "Recipient (UQ\u2026 / EQ\u2026)"
                text: ctl.recipient
                onTextChanged: ctl.recipient = text
                font.family: Theme.monospaceFamily; font.pixelSize: Theme.body
                inputMethodHints: Qt.ImhNoPredictiveText
            }
            RowLayout {
                visible: ctl.recipientInvalid
                SymbolIcon { name: "xmark.circle"; size: Theme.caption + 2; color: Theme.red }
                Label { objectName: "recipientError"; text: "Not a valid TON address"; font.pixelSize: Theme.caption; color: Theme.red }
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
                Label { objectName: "amountUnit"; text: ctl.sendUSDT ? "USDT" : "TON"; color: Theme.secondaryText }
            }
            Label {
                objectName: "balanceLine"
                text: "Balance: " + (ctl.sendUSDT ? screen.usdtText + " USDT" : screen.tonText + " TON")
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
                Spinner { visible: ctl.busy; running: visible; size: 20 }
                ActionButton {
                    objectName: "reviewButton"; text: "Review"; prominent: true
                    enabled: ctl.formValid && !ctl.busy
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
                Spinner { visible: ctl.busy; running: visible; size: 20 }
                ActionButton {
                    objectName: "signButton"; text: "Sign & send"; prominent: true
                    enabled: screen.password !== "" && !ctl.busy
                    onClicked: ctl.broadcast(screen.password)
                }
            }
        }
    }
}
