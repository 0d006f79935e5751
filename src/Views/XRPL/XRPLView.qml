pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tarnwell

// The XRP Ledger account: XRP with its reserve, RLUSD and its trust line, sends, the network choice.
ChainScreen {
    id: screen
    objectName: "xrplView"

    XRPLScreenController {
        id: ctl
        appState: AppState
        onTrustlinePasswordUsed: trustlinePasswordField.text = ""
        trustlinePasswordTyped: trustlinePasswordField.length > 0
    }

    // The trust line password's one field, kept outside the overview so what is typed survives
    // a visit to another mode; the trust line panel shows it in its slot while the panel is there.
    PasswordField {
        id: trustlinePasswordField
        objectName: "trustlinePasswordField"
        visible: parent !== null && parent !== screen
        width: parent ? parent.width : 0
        placeholderText: "Vault password"
    }

    frame.controller: ctl
    frame.mainColor: Theme.blue
    frame.mainFillOpacity: 0.2
    frame.receiveCaption: ctl.receiveCaption
    frame.receiveCaptionCentered: true
    frame.linkLabel: "View on XRPL Explorer"

    frame.overviewComponent: Component {
        ChainOverview {
            controller: ctl
            caption: ctl.overviewCaption
            BalanceRow {
                id: xrpRow
                asset: ctl.assetRows[0]
                amountName: "xrpBalance"; fiatName: "xrpFiat"
            }
            CaptionLabel {
                objectName: "spendableLine"
                visible: text !== ""
                text: xrpRow.asset.note
            }
            Separator {}
            BalanceRow {
                asset: ctl.assetRows[1]
                amountName: "rlusdBalance"
                amountPixelSize: ctl.hasTrustline ? Theme.title3 : Theme.callout
                amountWeight: ctl.hasTrustline ? Font.DemiBold : Font.Normal
                amountColor: ctl.hasTrustline ? Theme.primaryText : Theme.secondaryText
            }
            IconNote {
                objectName: "notFundedNote"
                visible: ctl.notFunded
                text: ctl.notFundedLine
            }
            IconNote {
                objectName: "xrplError"
                icon: "wifi.exclamationmark"
                text: ctl.chainError
            }
            extrasShown: ctl.trustlinePanelShown
            extras: Disclosure {
                objectName: "trustlinePanel"
                visible: ctl.trustlinePanelShown
                title: ctl.trustlineTitle
                titleName: "trustlineTitle"
                buttonName: "trustlineDisclosure"
                expanded: ctl.showTrustline
                onToggled: ctl.showTrustline = !ctl.showTrustline
                CaptionLabel {
                    text: ctl.trustlineCaption
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item {
                        id: trustlinePasswordSlot
                        Layout.fillWidth: true
                        implicitHeight: trustlinePasswordField.implicitHeight
                        Component.onCompleted: trustlinePasswordField.parent = trustlinePasswordSlot
                    }
                    ActionButton {
                        objectName: "enableButton"
                        text: "Enable"
                        enabled: ctl.enableAllowed
                        onClicked: ctl.createTrustline(trustlinePasswordField)
                    }
                }
                ErrorLabel {
                    objectName: "trustlineError"
                    message: ctl.flow.errorMessage
                }
            }
        }
    }

    frame.sendFormComponent: Component {
        SendForm {
            controller: ctl
            busy: ctl.formBusy
            recipientPlaceholder: "Recipient (r\u2026)"
            invalidRecipientText: "Not a valid XRPL address"
            balanceText: ctl.balanceLine
            CaptionLabel {
                objectName: "amountProblem"
                visible: text !== ""
                text: ctl.amountProblem
                color: Theme.red
            }
        }
    }

    frame.confirmComponent: Component {
        ConfirmView {
            controller: ctl
            feeLabel: "Fee"
            busy: ctl.confirmBusy
            IconNote {
                objectName: "activationNote"
                visible: ctl.activatesRecipient
                text: ctl.activationLine
            }
        }
    }
}
