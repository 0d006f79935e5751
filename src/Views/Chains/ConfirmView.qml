import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The confirmation of a prepared send: to whom, how much, on which network, for what fee;
// notes about it (given as children); the vault password, the last try's error, "Back" and
// "Sign & send". `send` is the controller's prepared send ({recipient, amount, network, fee});
// a screen whose send names them otherwise sets the texts itself. "Back" is the controller's
// backFromConfirm(), "Sign & send" its broadcast(password). The typed password lives in this
// view only: emptied on "Back" and once a send used it (the controller's passwordUsed).
ColumnLayout {
    id: confirm

    property QtObject controller
    property var send: controller.prepared
    property string recipient: send ? String(send.recipient ?? "") : ""
    property string amount: send ? String(send.amount ?? "") : ""
    property string network: send ? String(send.network ?? "") : ""
    property string fee: send ? String(send.fee ?? "") : ""
    property string feeLabel: "Est. fee"
    property string total: send ? String(send.total ?? "") : ""  // a "Total" row while not empty
    property bool busy: false

    default property alias notes: notes.data

    spacing: 12

    Label { text: "Confirm transaction"; font.pixelSize: Theme.headline; font.bold: true }
    // The notes keep their gap to the rows above only while one of them is shown.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16
            rowSpacing: 8

            Label { text: "Recipient"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            MonoLine { objectName: "confirmRecipient"; Layout.fillWidth: true; text: confirm.recipient; pixelSize: Theme.callout }
            Label { text: "Amount"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmAmount"; text: confirm.amount; font.pixelSize: Theme.callout; font.weight: Font.DemiBold }
            Label { text: "Network"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmNetwork"; text: confirm.network; font.pixelSize: Theme.callout }
            Label { text: confirm.feeLabel; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmFee"; text: confirm.fee; font.pixelSize: Theme.callout }
            Label { visible: confirm.total !== ""; text: "Total"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmTotal"; visible: confirm.total !== ""; text: confirm.total; font.pixelSize: Theme.callout }
        }
        ColumnLayout {
            id: notes
            Layout.fillWidth: true
            Layout.topMargin: implicitHeight > 0 ? confirm.spacing : 0
            spacing: confirm.spacing
        }
    }
    Separator {}
    TextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        placeholderText: "Vault password to sign"
        echoMode: TextInput.Password
    }
    ErrorLabel {
        objectName: "confirmError"
        message: confirm.controller.errorMessage
    }
    StepButtons {
        backName: "confirmBack"
        actionName: "signButton"
        actionText: "Sign & send"
        actionEnabled: passwordField.text !== ""
        busy: confirm.busy
        onBack: {
            passwordField.clear()
            confirm.controller.backFromConfirm()
        }
        onAction: confirm.controller.broadcast(passwordField.text)
    }
    Connections {
        target: confirm.controller
        function onPasswordUsed() { passwordField.clear() }
    }
}
