import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The recovery phrase, revealed with the vault password. The password and the phrase pass
// between their items and C++ only: a script that read either would keep a copy until its heap
// is next collected.
ColumnLayout {
    id: section
    objectName: "exportSection"

    required property SettingsController controller
    // Where the controller shows the phrase, and empties it.
    readonly property TextEdit phraseView: phraseText

    // The section's error wants to be in sight: the message, or its line while typing.
    signal messageWanted(SectionError error)
    signal slotWanted(SectionError error)

    // Hide, and the sheet's end: nothing typed or revealed is kept.
    function hidePhrase() {
        exportPasswordField.text = ""
        section.controller.hide()
    }

    Layout.fillWidth: true
    spacing: 8

    Connections {
        target: section.controller
        function onPasswordUsed() { exportPasswordField.text = "" }
    }
    // The shown phrase can be selected and copied, but never offered to the whole display as
    // the primary selection; a copy still on the clipboard goes at Hide and with the sheet.
    SecretSelection {
        item: phraseText
    }

    Label { text: "Recovery phrase"; font.pixelSize: Theme.headline; font.bold: true }

    Rectangle {
        objectName: "phraseBox"
        visible: section.controller.phraseShown
        Layout.fillWidth: true
        implicitHeight: phraseText.implicitHeight + 20
        radius: 8
        color: Theme.tint(Theme.orange, 0.12)
        TextEdit {
            id: phraseText
            objectName: "phraseText"
            x: 10
            y: 10
            width: parent.width - 20
            // Filled and emptied by the controller.
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.callout
        }
    }
    ActionButton {
        objectName: "hideButton"
        visible: section.controller.phraseShown
        text: "Hide"
        onClicked: section.hidePhrase()
    }

    Label {
        visible: !section.controller.phraseShown
        Layout.fillWidth: true
        text: "Reveals the 12 words that control your funds. Make sure nobody can see your screen."
        color: Theme.secondaryText
        font.pixelSize: Theme.caption
        wrapMode: Text.Wrap
    }
    RowLayout {
        visible: !section.controller.phraseShown
        Layout.fillWidth: true
        spacing: 8
        PasswordField {
            id: exportPasswordField
            objectName: "exportPasswordField"
            onTextEdited: exportErrorLabel.keepInSight()
            Layout.fillWidth: true
            placeholderText: "Vault password"
        }
        ActionButton {
            id: revealButton
            objectName: "revealButton"
            text: "Reveal"
            enabled: exportPasswordField.length > 0
            onClicked: {
                section.controller.reveal(exportPasswordField)
                exportErrorLabel.bringIntoSight()
            }
        }
    }
    SectionError {
        id: exportErrorLabel
        name: "exportError"
        visible: !section.controller.phraseShown
        message: section.controller.exportError
        control: revealButton
        onMessageWanted: error => section.messageWanted(error)
        onSlotWanted: error => section.slotWanted(error)
    }
}
