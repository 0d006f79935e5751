import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The lock screen: the vault password opens the vault off the interface thread.
Item {
    id: root
    objectName: "unlockView"

    UnlockController {
        id: ctl
        appState: AppState
        passwordTyped: passwordField.length > 0
        onPasswordUsed: passwordField.text = ""
    }

    ColumnLayout {
        anchors.centerIn: parent
        // An error longer than its kept line moves the stack up by what it adds, so that
        // "Unlock" stays where it was.
        anchors.verticalCenterOffset: -unlockError.extra / 2
        width: Math.min(parent.width - 64, 480)
        spacing: 20

        SymbolIcon {
            name: "lock.fill"
            size: 44
            color: Theme.blue
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Tarnwell is locked"
            font.pixelSize: Theme.title2
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        PasswordField {
            id: passwordField
            objectName: "passwordField"
            placeholderText: "Vault password"
            focus: true
            // The one thing to do here is type: the field takes the keyboard when shown.
            Component.onCompleted: forceActiveFocus()
            Layout.preferredWidth: 280
            Layout.maximumWidth: 280
            Layout.alignment: Qt.AlignHCenter
            onAccepted: ctl.unlock(passwordField)
        }
        ErrorSlot {
            id: unlockError
            name: "errorText"
            message: ctl.errorMessage
            horizontalAlignment: Text.AlignHCenter
        }
        ActionButton {
            objectName: "unlockButton"
            text: ctl.buttonText
            prominent: true
            large: true
            enabled: ctl.unlockAllowed
            Layout.alignment: Qt.AlignHCenter
            onClicked: ctl.unlock(passwordField)
        }
    }
}
