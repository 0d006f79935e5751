pragma ComponentBehavior: Bound
import QtQuick
import Tarnwell

// The TON account: TON and (on the main network) USDT balances, sends, the network choice.
ChainScreen {
    id: screen
    objectName: "tonView"

    TONScreenController { id: ctl; appState: AppState }

    frame.controller: ctl
    frame.mainColor: "#32ADE6"
    frame.mainFillOpacity: 0.2
    frame.receiveCaption: "One address for TON and every jetton on " + ctl.networkName + "."
    frame.showIdentifier: false
    frame.sentLine: "It will appear on the explorer within seconds."
    frame.linkLabel: "View account on Tonviewer"

    frame.overviewComponent: Component {
        ChainOverview {
            controller: ctl
            caption: "ed25519 (wallet v4R2) from your existing recovery phrase \u2014 note: Tonkeeper's default import expects TON-native 24-word phrases, not BIP-39. USDT is a jetton: sends attach ~0.07 TON for fees, the unused part is refunded."
            BalanceRow {
                id: usdtRow
                asset: ctl.assetRows[0]
                amountName: "usdtBalance"; fiatName: "usdtFiat"
            }
            Separator { visible: usdtRow.asset.shown }
            BalanceRow {
                major: false
                asset: ctl.assetRows[1]
                amountName: "tonBalance"; fiatName: "tonFiat"
            }
            CaptionLabel {
                objectName: "deployNote"
                visible: ctl.deployNoteShown
                text: "Wallet contract deploys automatically with your first send."
            }
            IconNote {
                objectName: "tonError"
                icon: "wifi.exclamationmark"
                text: ctl.chainError
            }
        }
    }

    frame.sendFormComponent: Component {
        SendForm {
            controller: ctl
            busy: ctl.formBusy
            recipientPlaceholder: "Recipient (UQ\u2026 / EQ\u2026)"
            invalidRecipientText: "Not a valid TON address"
            balanceText: ctl.balanceLine
        }
    }

    frame.confirmComponent: Component {
        ConfirmView {
            controller: ctl
            busy: ctl.confirmBusy
        }
    }
}
