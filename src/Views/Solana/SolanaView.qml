pragma ComponentBehavior: Bound
import QtQuick
import Tarnwell

// The Solana sheet: USDC and the SOL that pays the fees, sends of either, and the choice
// between mainnet and devnet.
ChainScreen {
    id: screen
    objectName: "solanaView"

    readonly property alias controller: ctl

    SolanaScreenController { id: ctl; appState: AppState }

    frame.controller: ctl
    frame.mainColor: "#AF52DE"
    frame.mainFillOpacity: 0.25
    frame.receiveCaption: "One address for SOL and every SPL token on " + ctl.networkName + "."
    frame.sentTitle: "Transaction sent"
    frame.linkLabel: "View on Solana Explorer"

    frame.overviewComponent: Component {
        ChainOverview {
            controller: ctl
            caption: "ed25519 at m/44'/501'/0'/0' from your existing recovery phrase (Phantom-compatible). Fees are paid in SOL."
            BalanceRow {
                asset: ctl.assetRows[0]
                amountName: "usdcBalance"; fiatName: "usdcFiat"
            }
            Separator {}
            BalanceRow {
                major: false
                asset: ctl.assetRows[1]
                amountName: "solBalance"; fiatName: "solFiat"
            }
            IconNote {
                objectName: "solError"
                icon: "wifi.exclamationmark"
                text: ctl.chainError
            }
        }
    }

    frame.sendFormComponent: Component {
        SendForm {
            controller: ctl
            busy: ctl.formBusy
            recipientPlaceholder: "Recipient (Solana address)"
            invalidRecipientText: "Not a valid Solana address"
            recipientNoteName: "recipientInvalid"
            balanceText: ctl.balanceLine
            recipientNotes: IconNote {
                objectName: "recipientIsOwn"
                visible: ctl.recipientIsOwn
                icon: "xmark.circle"
                color: Theme.red
                text: "You cannot send to your own address."
            }
        }
    }

    frame.confirmComponent: Component {
        ConfirmView {
            id: confirm
            controller: ctl
            busy: ctl.confirmBusy
            IconNote {
                objectName: "tokenAccountNote"
                visible: ctl.createsTokenAccount
                iconOnTop: true
                text: "The recipient has no USDC account yet — you fund its creation (~0.002 SOL rent, included in the fee above)."
            }
        }
    }
}
