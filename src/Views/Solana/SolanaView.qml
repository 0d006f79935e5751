import QtQuick
import Tarnwell
import QtQuick.Controls
import QtQuick.Layouts

// The Solana sheet: USDC and the SOL that pays the fees, sends of either, and the choice
// between mainnet and devnet.
Item {
    id: screen
    objectName: "solanaView"

    signal dismissRequested()

    readonly property alias frame: frame
    readonly property alias controller: controller

    readonly property var balances: AppState.solBalances
    readonly property string usdcUnits: balances !== undefined && balances !== null ? String(balances.usdcUnits) : "0"
    readonly property string lamports: balances !== undefined && balances !== null ? String(balances.lamports) : "0"

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    width: implicitWidth
    height: implicitHeight

    function hasText(value) { return value !== undefined && value !== null && String(value) !== "" }

    SolanaScreenController {
        id: controller
        onModeChanged: frame.mode = mode
    }

    ChainScreenFrame {
        id: frame
        title: "Solana"
        testLabel: "DEVNET · test"
        mainColor: "#AF52DE"
        mainFillOpacity: 0.25
        isTestNetwork: AppState.solNetwork !== "mainnet"
        onModeChanged: controller.mode = mode
        receiveAddress: AppState.solAddress
        receiveCaption: "One address for SOL and every SPL token on " + controller.networkName + "."
        resultText: controller.sentResult
        hasPrepared: controller.hasPrepared
        sentTitle: "Transaction sent"
        linkLabel: "View on Solana Explorer"
        linkURL: controller.explorerURL
        overviewComponent: overview
        sendFormComponent: sendForm
        confirmComponent: confirmView
        onDismissRequested: screen.dismissRequested()
        onSentDone: controller.sentDone()
    }

    Component {
        id: overview
        ColumnLayout {
            spacing: 14

            // Balance card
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
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.alignment: Qt.AlignTop
                            text: "USDC"
                            font.pixelSize: Theme.headline
                            font.bold: true
                        }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "usdcBalance"
                                Layout.alignment: Qt.AlignRight
                                text: Format.tokenAmount(screen.usdcUnits, 6)
                                font.pixelSize: 26
                                font.bold: true
                            }
                            Label {
                                objectName: "usdcFiat"
                                Layout.alignment: Qt.AlignRight
                                visible: text !== ""
                                text: Format.fiatLine(screen.usdcUnits, 6, "USDC", AppState.fiatPrices,
                                                      AppState.pricesEnabled, AppState.fiatCurrency)
                                font.pixelSize: Theme.caption
                                color: Theme.secondaryText
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: "SOL (fees)"
                            font.pixelSize: Theme.subheadline
                            color: Theme.secondaryText
                        }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            spacing: 2
                            Label {
                                objectName: "solBalance"
                                Layout.alignment: Qt.AlignRight
                                text: Format.tokenAmount(screen.lamports, 9, 6) + " SOL"
                                font.family: Theme.monospaceFamily
                                font.pixelSize: Theme.subheadline
                                color: Theme.secondaryText
                            }
                            Label {
                                objectName: "solFiat"
                                Layout.alignment: Qt.AlignRight
                                visible: text !== ""
                                text: Format.fiatLine(screen.lamports, 9, "SOL", AppState.fiatPrices,
                                                      AppState.pricesEnabled, AppState.fiatCurrency)
                                font.pixelSize: Theme.caption
                                color: Theme.secondaryText
                            }
                        }
                    }
                    RowLayout {
                        objectName: "solError"
                        visible: screen.hasText(AppState.solError)
                        spacing: 4
                        SymbolIcon { name: "wifi.exclamationmark"; size: Theme.caption + 2; color: Theme.orange }
                        Label {
                            Layout.fillWidth: true
                            text: screen.hasText(AppState.solError) ? String(AppState.solError) : ""
                            wrapMode: Text.WordWrap
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                        }
                    }
                }
            }

            // Actions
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
                    onClicked: controller.mode = "receive"
                }
                ActionButton {
                    objectName: "refreshButton"
                    iconName: "arrow.clockwise"
                    iconOnly: true
                    toolTip: "Refresh"
                    onClicked: AppState.refreshSolana()
                }
            }

            Label {
                Layout.fillWidth: true
                text: "ed25519 at m/44'/501'/0'/0' from your existing recovery phrase (Phantom-compatible). Fees are paid in SOL."
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }

            SegmentedPicker {
                objectName: "networkPicker"
                label: "Network"
                options: ["Solana", "Solana Devnet"]
                selectedIndex: AppState.solNetwork === "mainnet" ? 0 : 1
                onPicked: (index) => AppState.switchSolanaNetwork(index === 0 ? "mainnet" : "devnet")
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
                options: ["USDC", "SOL"]
                selectedIndex: controller.sendToken ? 0 : 1
                onPicked: (index) => controller.sendToken = (index === 0)
            }
            TextField {
                objectName: "recipientField"
                Layout.fillWidth: true
                placeholderText: "Recipient (Solana address)"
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
                Label { text: "Not a valid Solana address"; font.pixelSize: Theme.caption; color: Theme.red }
            }
            RowLayout {
                objectName: "recipientIsOwn"
                visible: controller.recipientIsOwn
                spacing: 4
                SymbolIcon { name: "xmark.circle"; size: Theme.caption + 2; color: Theme.red }
                Label { text: "You cannot send to your own address."; font.pixelSize: Theme.caption; color: Theme.red }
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
                Label {
                    objectName: "amountUnit"
                    text: controller.sendToken ? "USDC" : "SOL"
                    color: Theme.secondaryText
                }
            }
            Label {
                objectName: "balanceLine"
                text: "Balance: " + (controller.sendToken ? Format.tokenAmount(screen.usdcUnits, 6) + " USDC"
                                                         : Format.tokenAmount(screen.lamports, 9, 6) + " SOL")
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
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
                Label { text: "Est. fee"; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                Label { objectName: "confirmFee"; text: send ? send.feeText : ""; font.pixelSize: Theme.callout }
            }
            RowLayout {
                objectName: "tokenAccountNote"
                Layout.fillWidth: true
                visible: send ? send.createsTokenAccount === true : false
                spacing: 4
                SymbolIcon { Layout.alignment: Qt.AlignTop; name: "info.circle"; size: Theme.caption + 2; color: Theme.orange }
                Label {
                    Layout.fillWidth: true
                    text: "The recipient has no USDC account yet — you fund its creation (~0.002 SOL rent, included in the fee above)."
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.caption
                    color: Theme.orange
                }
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
