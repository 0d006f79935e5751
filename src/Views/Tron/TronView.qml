pragma ComponentBehavior: Bound
import QtQuick
import Tarnwell

// The Tron account: USDT and the TRX that pays its fees, sends, the network choice.
ChainScreen {
    id: screen
    objectName: "tronView"

    TronScreenController { id: ctl; appState: AppState }

    frame.controller: ctl
    frame.mainColor: Theme.red
    frame.mainFillOpacity: 0.22
    frame.receiveCaption: "One address for TRX and every TRC-20 token on " + ctl.networkName + "."
    frame.linkLabel: "View on Tronscan"

    frame.overviewComponent: Component {
        ChainOverview {
            controller: ctl
            caption: "secp256k1 at m/44'/195'/0'/0/0 from your existing recovery phrase. USDT transfers burn TRX for energy (~13\u201327 TRX without staked energy) \u2014 the exact estimate is shown before you sign."
            BalanceRow {
                asset: ctl.assetRows[0]
                amountName: "usdtBalance"; fiatName: "usdtFiat"
            }
            Separator {}
            BalanceRow {
                major: false
                asset: ctl.assetRows[1]
                amountName: "trxBalance"; fiatName: "trxFiat"
            }
            IconNote {
                objectName: "tronError"
                icon: "wifi.exclamationmark"
                text: ctl.chainError
            }
        }
    }

    frame.sendFormComponent: Component {
        SendForm {
            controller: ctl
            busy: ctl.formBusy
            recipientPlaceholder: "Recipient (T\u2026)"
            invalidRecipientText: "Not a valid Tron address"
            balanceText: ctl.balanceLine
        }
    }

    frame.confirmComponent: Component {
        ConfirmView {
            controller: ctl
            busy: ctl.confirmBusy
            IconNote {
                objectName: "trxWarning"
                visible: ctl.trxWarning
                icon: "exclamationmark.triangle"
                color: Theme.red
                text: "Not enough TRX to cover the energy burn. Top up TRX first."
            }
        }
    }
}
