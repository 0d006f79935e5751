import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The active EVM network, with a warning on a mainnet.
ColumnLayout {
    id: section
    objectName: "networkSection"

    required property SettingsController controller

    Layout.fillWidth: true
    Layout.topMargin: 4
    spacing: 8
    Label { text: "Network"; font.pixelSize: Theme.headline; font.bold: true }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Label { text: "Active network"; font.pixelSize: Theme.body }
        ComboBox {
            objectName: "networkPicker"
            Layout.fillWidth: true
            model: section.controller.networkLabels
            currentIndex: section.controller.networkIndex
            onActivated: index => section.controller.networkIndex = index
        }
    }
    RowLayout {
        objectName: "mainnetWarning"
        visible: section.controller.mainnetWarningVisible
        Layout.fillWidth: true
        spacing: 4
        SymbolIcon { name: "exclamationmark.triangle.fill"; color: Theme.orange; size: Theme.callout + 2 }
        Label {
            Layout.fillWidth: true
            text: "Mainnet moves real funds. Double-check every send."
            color: Theme.orange
            font.pixelSize: Theme.callout
            wrapMode: Text.Wrap
        }
    }
}
