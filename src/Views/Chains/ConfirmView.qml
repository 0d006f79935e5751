import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The confirmation of a prepared send: to whom, how much, on which network, for what fee;
// notes about it (given as children); the vault password, the last try's error, "Back" and
// "Sign & send". The rows are the controller's confirmation (recipient, amount, network, fee
// and, where the chain shows one, total). "Back" is the controller's
// backFromConfirm(), "Sign & send" its broadcast(passwordField). The typed password lives in
// this field only, read by C++ (a script string of it would outlive the send): given a new,
// empty text on "Back" and once a send used it (the controller's passwordUsed); clear() would
// keep the characters in the field's buffer.
ColumnLayout {
    id: confirm
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property ChainScreenController controller
    readonly property confirmation rows: controller.confirmation
    property string feeLabel: "Est. fee"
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
            MonoLine { objectName: "confirmRecipient"; Layout.fillWidth: true; text: confirm.rows.recipient; pixelSize: Theme.callout }
            Label { text: "Amount"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmAmount"; text: confirm.rows.amount; font.pixelSize: Theme.callout; font.weight: Font.DemiBold }
            Label { text: "Network"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmNetwork"; text: confirm.rows.network; font.pixelSize: Theme.callout }
            Label { text: confirm.feeLabel; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmFee"; text: confirm.rows.fee; font.pixelSize: Theme.callout }
            Label { visible: confirm.rows.total !== ""; text: "Total"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
            Label { objectName: "confirmTotal"; visible: confirm.rows.total !== ""; text: confirm.rows.total; font.pixelSize: Theme.callout }
        }
        ColumnLayout {
            id: notes
            Layout.fillWidth: true
            Layout.topMargin: implicitHeight > 0 ? confirm.spacing : 0
            spacing: confirm.spacing
        }
    }
    Separator {}
    PasswordField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        placeholderText: "Vault password to sign"
    }
    // Whether a password is typed, for the controller's rule; let go with the piece.
    Binding {
        target: confirm.controller
        property: "passwordTyped"
        value: passwordField.length > 0
    }
    ErrorLabel {
        objectName: "confirmError"
        message: confirm.controller.errorMessage
    }
    StepButtons {
        backName: "confirmBack"
        actionName: "signButton"
        actionText: "Sign & send"
        actionEnabled: confirm.controller.signAllowed
        busy: confirm.busy
        onBack: {
            passwordField.text = ""
            confirm.controller.backFromConfirm()
        }
        onAction: confirm.controller.broadcast(passwordField)
    }
    Connections {
        target: confirm.controller
        function onPasswordUsed() { passwordField.text = "" }
    }
}
