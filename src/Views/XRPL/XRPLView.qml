import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The XRP Ledger account: XRP with its reserve, RLUSD and its trust line, sends, the network choice.
Item {
    id: screen
    objectName: "xrplView"

    signal dismissRequested()

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    width: frame.width
    height: frame.height

    readonly property bool mainnet: AppState.xrplNetwork === "mainnet"
    readonly property var balances: AppState.xrplBalances
    readonly property bool known: balances !== undefined
    readonly property string drops: known ? balances.drops : "0"
    readonly property string spendableText: Format.tokenAmount(known ? balances.spendableDrops : "0", 6)
    readonly property string rlusdValue: known ? balances.rlusdValue : "0"
    readonly property bool accountExists: known && balances.accountExists
    readonly property bool hasTrustline: known && balances.hasRLUSDTrustline
    property string password: ""
    property string trustlinePassword: ""

    function fiat(units, decimals, symbol) {
        return Format.fiatLine(units, decimals, symbol, AppState.fiatPrices, AppState.pricesEnabled, AppState.fiatCurrency)
    }

    XRPLScreenController {
        id: ctl
        onPasswordUsed: screen.password = ""
        onTrustlinePasswordUsed: screen.trustlinePassword = ""
        onModeChanged: frame.mode = mode
    }

    ChainScreenFrame {
        id: frame
        title: "XRP Ledger"
        testLabel: "TESTNET"
        mainColor: Theme.blue
        mainFillOpacity: 0.2
        isTestNetwork: !screen.mainnet
        onModeChanged: ctl.mode = mode
        receiveAddress: AppState.xrplAddress
        receiveCaption: "First deposit must be \u2265 1 XRP (activates the account). RLUSD requires the trustline."
        receiveCaptionCentered: true
        resultText: ctl.sentHash
        hasPrepared: ctl.prepared !== undefined
        linkLabel: "View on XRPL Explorer"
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
                        Label { text: "XRP"; font.pixelSize: Theme.headline; font.bold: true }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "xrpBalance"
                                Layout.alignment: Qt.AlignRight
                                text: Format.tokenAmount(screen.drops, 6)
                                font.pixelSize: 26; font.bold: true
                            }
                            Label {
                                objectName: "xrpFiat"
                                Layout.alignment: Qt.AlignRight
                                text: screen.fiat(screen.drops, 6, "XRP")
                                visible: text !== ""
                                font.pixelSize: Theme.caption; color: Theme.secondaryText
                            }
                        }
                    }
                    Label {
                        objectName: "spendableLine"
                        visible: screen.accountExists
                        text: "Spendable: " + screen.spendableText + " XRP (" + Format.tokenAmount(screen.known ? screen.balances.reserveDrops : "0", 6) + " locked as reserve)"
                        font.pixelSize: Theme.caption; color: Theme.secondaryText
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: "RLUSD"; font.pixelSize: Theme.headline; font.bold: true }
                        Item { Layout.fillWidth: true }
                        Label {
                            objectName: "rlusdBalance"
                            text: screen.hasTrustline ? screen.rlusdValue : "no trustline"
                            font.pixelSize: screen.hasTrustline ? Theme.title3 : Theme.callout
                            font.weight: screen.hasTrustline ? Font.DemiBold : Font.Normal
                            color: screen.hasTrustline ? Theme.primaryText : Theme.secondaryText
                        }
                    }
                    RowLayout {
                        visible: screen.known && !screen.accountExists
                        SymbolIcon { name: "info.circle"; size: Theme.caption + 2; color: Theme.orange }
                        Label {
                            objectName: "notFundedNote"
                            text: "Account not funded yet \u2014 the first deposit must be at least 1 XRP."
                            font.pixelSize: Theme.caption; color: Theme.orange
                            Layout.fillWidth: true; wrapMode: Text.WordWrap
                        }
                    }
                    RowLayout {
                        visible: AppState.xrplError !== undefined
                        SymbolIcon { name: "wifi.exclamationmark"; size: Theme.caption + 2; color: Theme.orange }
                        Label {
                            objectName: "xrplError"
                            text: AppState.xrplError !== undefined ? AppState.xrplError : ""
                            textFormat: Text.PlainText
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
                    onClicked: AppState.refreshXRPL()
                }
            }
            ColumnLayout {
                objectName: "trustlinePanel"
                visible: screen.accountExists && !screen.hasTrustline
                Layout.fillWidth: true
                spacing: 0
                RowLayout {
                    Label { text: ctl.showTrustline ? "\u25BE" : "\u25B8"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                    Label {
                        objectName: "trustlineTitle"
                        text: "Enable RLUSD (create trustline)"
                        font.pixelSize: Theme.callout
                        MouseArea { anchors.fill: parent; onClicked: ctl.showTrustline = !ctl.showTrustline }
                    }
                }
                ColumnLayout {
                    visible: ctl.showTrustline
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 8
                    Label {
                        text: "A one-time transaction that lets this account hold RLUSD. Locks 0.2 XRP of reserve."
                        Layout.fillWidth: true; wrapMode: Text.WordWrap
                        font.pixelSize: Theme.caption; color: Theme.secondaryText
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        TextField {
                            objectName: "trustlinePasswordField"
                            Layout.fillWidth: true
                            placeholderText: "Vault password"
                            echoMode: TextInput.Password
                            text: screen.trustlinePassword
                            onTextChanged: screen.trustlinePassword = text
                        }
                        ActionButton {
                            objectName: "enableButton"; text: "Enable"
                            enabled: screen.trustlinePassword !== "" && !ctl.busy
                            onClicked: ctl.createTrustline(screen.trustlinePassword)
                        }
                    }
                    Label {
                        objectName: "trustlineError"
                        visible: ctl.errorMessage !== undefined
                        text: visible ? ctl.errorMessage : ""
                        Layout.fillWidth: true; wrapMode: Text.WordWrap
                        font.pixelSize: Theme.callout; color: Theme.red
                    }
                }
            }
            Label {
                objectName: "caption"
                Layout.fillWidth: true; wrapMode: Text.WordWrap
                text: "secp256k1 at m/44'/144'/0'/0/0 from your existing recovery phrase. Fees are ~12 drops (0.000012 XRP)."
                font.pixelSize: Theme.caption; color: Theme.secondaryText
            }
            SegmentedPicker {
                objectName: "networkPicker"
                label: "Network"
                options: ["XRP Ledger", "XRPL Testnet"]
                selectedIndex: screen.mainnet ? 0 : 1
                onPicked: (index) => AppState.switchXRPLNetwork(index === 0 ? "mainnet" : "testnet")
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
                options: ["XRP", "RLUSD"]
                selectedIndex: ctl.sendRLUSD ? 1 : 0
                onPicked: (index) => ctl.sendRLUSD = (index === 1)
            }
            TextField {
                objectName: "recipientField"
                Layout.fillWidth: true
                placeholderText: "Recipient (r\u2026)"
                text: ctl.recipient
                onTextChanged: ctl.recipient = text
                font.family: Theme.monospaceFamily; font.pixelSize: Theme.body
                inputMethodHints: Qt.ImhNoPredictiveText
            }
            RowLayout {
                visible: ctl.recipientInvalid
                SymbolIcon { name: "xmark.circle"; size: Theme.caption + 2; color: Theme.red }
                Label { objectName: "recipientError"; text: "Not a valid XRPL address"; font.pixelSize: Theme.caption; color: Theme.red }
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
                Label { objectName: "amountUnit"; text: ctl.sendRLUSD ? "RLUSD" : "XRP"; color: Theme.secondaryText }
            }
            Label {
                objectName: "balanceLine"
                text: ctl.sendRLUSD ? "Balance: " + screen.rlusdValue + " RLUSD" : "Spendable: " + screen.spendableText + " XRP"
                font.pixelSize: Theme.caption; color: Theme.secondaryText
            }
            Label {
                objectName: "amountProblem"
                visible: ctl.amountProblem !== ""
                text: ctl.amountProblem
                Layout.fillWidth: true; wrapMode: Text.WordWrap
                font.pixelSize: Theme.caption; color: Theme.red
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
                Label { text: "Fee"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
                Label { objectName: "confirmFee"; text: send.fee || ""; font.pixelSize: Theme.callout }
            }
            RowLayout {
                visible: send.activatesRecipient === true
                SymbolIcon { name: "info.circle"; size: Theme.caption + 2; color: Theme.orange }
                Label {
                    objectName: "activationNote"
                    text: "The recipient account doesn't exist yet — 1 XRP of the amount becomes its locked base reserve."
                    Layout.fillWidth: true; wrapMode: Text.WordWrap
                    font.pixelSize: Theme.caption; color: Theme.orange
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
