import QtQuick
import QtQuick.Layouts
import Tarnwell

// The rounded card at the top of a chain screen's overview. Its rows (BalanceRow, IconNote,
// Separator, captions) are given as children and stacked.
Rectangle {
    id: card

    default property alias rows: column.data
    property alias spacing: column.spacing

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 28
    radius: 10
    color: Theme.tint(Theme.quaternaryFill, 0.08)

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10
    }
}
