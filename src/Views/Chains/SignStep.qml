import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The signing under a confirmation: the vault password, "Back" and "Sign & send", and the last
// try's error under them. The typed password lives in this field only and is handed to C++ as the
// field (`sign(field)`), never as a script string, which would outlive the send; it is given
// a new, empty text on "Back" and by `emptyPassword()` (clear() would keep the characters in
// the field's buffer). Set `spacing` to that of the column it stands in.
ColumnLayout {
    id: step

    // A line above the field, where the screen has one.
    property string hint: ""
    property string placeholder: "Vault password to sign"
    property string errorName: "confirmError"
    property string backName: "confirmBack"
    property alias errorMessage: error.message
    property bool signAllowed: false
    property bool busy: false
    readonly property bool passwordTyped: passwordField.length > 0

    signal back()
    signal sign(Item field)

    function emptyPassword() { passwordField.text = "" }
    function focusPassword() { passwordField.forceActiveFocus() }

    Layout.fillWidth: true

    Separator {}
    Label {
        visible: step.hint !== ""
        text: step.hint
        color: Theme.secondaryText
        font.pixelSize: Theme.callout
    }
    PasswordField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        placeholderText: step.placeholder
    }
    StepButtons {
        backName: step.backName
        actionName: "signButton"
        actionText: "Sign & send"
        actionEnabled: step.signAllowed
        busy: step.busy
        onBack: {
            step.emptyPassword()
            step.back()
        }
        onAction: step.sign(passwordField)
    }
    // Under the buttons: a message of any length leaves "Sign & send" where it was pressed.
    ErrorSlot {
        id: error
        name: step.errorName
    }
}
