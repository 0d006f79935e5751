import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A chain screen's confirmation of a prepared send: its rows (ConfirmRows, from the
// controller's confirmation), notes about it (given as children), and the signing (SignStep):
// "Back" is the controller's backFromConfirm(), "Sign & send" its broadcast(passwordField),
// and the field is emptied once a send used it (the controller's passwordUsed).
ColumnLayout {
    id: confirm
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property ChainScreenController controller
    readonly property confirmation rows: controller.flow.confirmation
    property string feeLabel: "Est. fee"
    property bool busy: false

    default property alias notes: notes.data

    spacing: 12

    Label { text: "Confirm transaction"; font.pixelSize: Theme.headline; font.bold: true }
    // The notes keep their gap to the rows above only while one of them is shown.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        ConfirmRows {
            rows: confirm.rows
            feeLabel: confirm.feeLabel
        }
        ColumnLayout {
            id: notes
            Layout.fillWidth: true
            Layout.topMargin: implicitHeight > 0 ? confirm.spacing : 0
            spacing: confirm.spacing
        }
    }
    SignStep {
        id: signStep
        spacing: confirm.spacing
        errorMessage: confirm.controller.flow.errorMessage
        signAllowed: confirm.controller.flow.signAllowed
        busy: confirm.busy
        onBack: confirm.controller.backFromConfirm()
        onSign: field => confirm.controller.broadcast(field)
    }
    // Whether a password is typed, for the controller's rule; let go with the piece.
    Binding {
        target: confirm.controller.flow
        property: "passwordTyped"
        value: signStep.passwordTyped
    }
    Connections {
        target: confirm.controller
        function onPasswordUsed() { signStep.emptyPassword() }
    }
}
