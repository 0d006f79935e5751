pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// Fiat values: on or off, and in which currency.
ColumnLayout {
    id: section
    objectName: "pricesSection"

    required property SettingsController controller

    Layout.fillWidth: true
    spacing: 8
    Label { text: "Fiat values"; font.pixelSize: Theme.headline; font.bold: true }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Switch {
            id: pricesSwitch
            objectName: "pricesSwitch"
            checked: section.controller.pricesEnabled
            onToggled: section.controller.pricesEnabled = checked
        }
        Label {
            Layout.fillWidth: true
            text: "Show fiat values (fetches prices from CoinGecko, keyless)"
            font.pixelSize: Theme.body
            wrapMode: Text.Wrap
            MouseArea {
                anchors.fill: parent
                onClicked: section.controller.pricesEnabled = !section.controller.pricesEnabled
            }
        }
    }
    RowLayout {
        objectName: "currencyPicker"
        visible: section.controller.pricesEnabled
        spacing: 8
        Label { text: "Currency"; font.pixelSize: Theme.body }
        Row {
            Layout.maximumWidth: 260
            Repeater {
                model: section.controller.fiatOptions
                delegate: Button {
                    required property string modelData
                    text: modelData
                    checkable: true
                    checked: section.controller.fiatCurrency === modelData
                    width: 70
                    font.pixelSize: Theme.callout
                    onClicked: section.controller.fiatCurrency = modelData
                }
            }
        }
    }
    Label {
        Layout.fillWidth: true
        text: "Balances are always exact on-chain amounts; fiat values are display estimates. Turning this off removes the only non-blockchain network call."
        color: Theme.secondaryText
        font.pixelSize: Theme.caption
        wrapMode: Text.Wrap
    }
}
