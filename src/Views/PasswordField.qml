import QtQuick
import QtQuick.Controls
import Tarnwell

// A field for the vault password. A paste may bring a line break no key can type: it is taken
// out as it comes, so the dots count what is read (C++ reads the field, never a script).
TextField {
    id: field
    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
    onTextEdited: SecretFields.dropLineBreaks(field)
}
