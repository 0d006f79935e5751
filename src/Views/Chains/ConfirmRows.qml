import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The rows of a prepared send's confirmation: to whom, how much, on which network, for what
// fee and, where the send has one, the total. A chain screen shows the recipient on one line,
// shortened in the middle when it does not fit; the EVM sheet (`wrapped`) breaks the
// recipient, the amount and the fees over lines instead.
GridLayout {
    id: grid

    required property confirmation rows
    property string feeLabel: "Est. fee"
    property string feeName: "confirmFee"
    property bool wrapped: false

    Layout.fillWidth: true
    columns: 2
    columnSpacing: 16
    rowSpacing: 8

    Label { text: "Recipient"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
    MonoLine {
        objectName: grid.wrapped ? "" : "confirmRecipient"
        visible: !grid.wrapped
        Layout.fillWidth: true
        text: grid.rows.recipient
        pixelSize: Theme.callout
    }
    TextEdit {
        objectName: grid.wrapped ? "confirmRecipient" : ""
        visible: grid.wrapped
        Layout.fillWidth: true
        text: grid.rows.recipient
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.family: Theme.monospaceFamily
        font.pixelSize: Theme.callout
    }
    Label { text: "Amount"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
    Label {
        objectName: "confirmAmount"
        Layout.fillWidth: grid.wrapped
        text: grid.rows.amount
        font.pixelSize: Theme.callout
        font.weight: Font.DemiBold
        wrapMode: grid.wrapped ? Text.WrapAnywhere : Text.NoWrap
    }
    Label { text: "Network"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
    Label { objectName: "confirmNetwork"; Layout.fillWidth: grid.wrapped; text: grid.rows.network; font.pixelSize: Theme.callout }
    Label { text: grid.feeLabel; color: Theme.secondaryText; font.pixelSize: Theme.callout }
    Label {
        objectName: grid.feeName
        Layout.fillWidth: grid.wrapped
        text: grid.rows.fee
        font.pixelSize: Theme.callout
        wrapMode: grid.wrapped ? Text.Wrap : Text.NoWrap
    }
    Label { visible: grid.rows.total !== ""; text: "Total"; color: Theme.secondaryText; font.pixelSize: Theme.callout }
    Label {
        objectName: "confirmTotal"
        visible: grid.rows.total !== ""
        Layout.fillWidth: grid.wrapped
        text: grid.rows.total
        font.pixelSize: Theme.callout
        wrapMode: grid.wrapped ? Text.Wrap : Text.NoWrap
    }
}
