import QtQuick
import QtQuick.Controls.Fusion
import Tarnwell

// A field for the vault password. A paste may bring a line break no key can type. In a new
// password it is taken out as it comes, so the dots count what is sealed; where the vault is
// opened it stays, for a vault an earlier build sealed with it: C++ tries the text without it
// first (it reads the field, never a script).
TextField {
    id: field
    // The field chooses a new password.
    property bool choosing: false
    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
    onTextEdited: if (field.choosing) SecretFields.dropLineBreaks(field)
}
