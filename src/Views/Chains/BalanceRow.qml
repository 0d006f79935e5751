import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// One line of a balance card: the asset's name on the left; on the right its amount and,
// where prices are shown, its value in the chosen currency. A major row is the asset the
// screen is about; a minor one the coin that pays the fees (smaller, grey, monospaced).
RowLayout {
    id: row
    visible: asset.shown

    // The asset's row, from the controller: its name, amount and value line ("" hides it).
    property assetRow asset
    property bool major: true
    // The object names the amount and the value line are found by.
    property string amountName: ""
    property string fiatName: ""

    // The amount's look, by default that of a major or a minor row.
    property int amountPixelSize: major ? 26 : Theme.subheadline
    property int amountWeight: major ? Font.Bold : Font.Normal
    property color amountColor: row.major ? amountLabel.palette.windowText : Theme.secondaryText
    property bool amountMonospace: !major

    Layout.fillWidth: true

    // A major row lines its name up with the amount's first baseline; a minor one centres both.
    readonly property real baselineShift: amountLabel.baselineOffset - nameLabel.baselineOffset

    Label {
        id: nameLabel
        objectName: row.amountName !== "" ? row.amountName + "Label" : ""
        Layout.alignment: row.major ? Qt.AlignTop : Qt.AlignVCenter
        Layout.topMargin: row.major ? Math.max(0, row.baselineShift) : 0
        text: row.asset.label
        font.pixelSize: row.major ? Theme.headline : Theme.subheadline
        font.bold: row.major
        color: row.major ? palette.windowText : Theme.secondaryText
    }
    Item { Layout.fillWidth: true }
    ColumnLayout {
        Layout.alignment: row.major ? Qt.AlignTop : Qt.AlignVCenter
        Layout.topMargin: row.major ? Math.max(0, -row.baselineShift) : 0
        spacing: 2
        Label {
            id: amountLabel
            objectName: row.amountName
            Layout.alignment: Qt.AlignRight
            text: row.asset.amount
            font.family: row.amountMonospace ? Theme.monospaceFamily : fiatLine.font.family
            font.pixelSize: row.amountPixelSize
            font.weight: row.amountWeight
            color: row.amountColor
        }
        Label {
            id: fiatLine
            objectName: row.fiatName
            Layout.alignment: Qt.AlignRight
            visible: text !== ""
            text: row.asset.fiat
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }
}
