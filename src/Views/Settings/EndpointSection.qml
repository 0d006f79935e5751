import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The custom endpoint of the active network.
ColumnLayout {
    id: section
    objectName: "rpcSection"

    required property SettingsController controller

    Layout.fillWidth: true
    spacing: 8
    Label {
        objectName: "rpcHeading"
        text: section.controller.rpcHeading
        font.pixelSize: Theme.headline
        font.bold: true
    }
    Label {
        objectName: "rpcCaption"
        Layout.fillWidth: true
        text: section.controller.rpcCaption
        color: Theme.secondaryText
        font.pixelSize: Theme.caption
        wrapMode: Text.Wrap
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        TextField {
            objectName: "rpcField"
            Layout.fillWidth: true
            placeholderText: "https://…"
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
            text: section.controller.rpcOverride
            onTextEdited: section.controller.rpcOverride = text
        }
        ActionButton {
            objectName: "saveButton"
            text: "Save"
            onClicked: section.controller.save()
        }
    }
}
