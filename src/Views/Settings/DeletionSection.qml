import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The wallet's deletion, confirmed by typing DELETE.
ColumnLayout {
    id: section
    objectName: "deleteSection"

    required property SettingsController controller

    // The section's error wants to be in sight: the message, or its line while typing.
    signal messageWanted(SectionError error)
    signal slotWanted(SectionError error)

    Layout.fillWidth: true
    Layout.bottomMargin: 4
    spacing: 8
    Label { text: "Danger zone"; color: Theme.red; font.pixelSize: Theme.headline; font.bold: true }
    Label {
        Layout.fillWidth: true
        text: "Deletes the encrypted vault from this computer. Without your written recovery phrase, the funds are unrecoverable. Type DELETE to confirm."
        color: Theme.secondaryText
        font.pixelSize: Theme.caption
        wrapMode: Text.Wrap
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        TextField {
            id: deleteField
            objectName: "deleteField"
            onTextEdited: deleteErrorLabel.keepInSight()
            Layout.fillWidth: true
            placeholderText: "Type DELETE"
        }
        Button {
            id: deleteButton
            objectName: "deleteButton"
            text: "Delete wallet"
            font.pixelSize: Theme.body
            palette.buttonText: Theme.red
            onClicked: {
                section.controller.deleteWallet(deleteField.text)
                deleteErrorLabel.bringIntoSight()
            }
        }
    }
    SectionError {
        id: deleteErrorLabel
        name: "deleteError"
        message: section.controller.deleteError
        control: deleteButton
        onMessageWanted: error => section.messageWanted(error)
        onSlotWanted: error => section.slotWanted(error)
    }
}
