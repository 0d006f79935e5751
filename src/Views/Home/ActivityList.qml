pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The home screen's activity: the sends of the selected network made from this app, why the
// history could not be saved (while it cannot), and the link to the full history. A link no
// browser takes goes on the clipboard, and the line under the list says so, as on the sheets,
// until the next press anywhere in the window: a sheet opened over home ends it too.
ColumnLayout {
    id: list
    objectName: "activity"

    required property HomeController controller

    function openLink(url) {
        linkMessage.open(url)
    }
    function toneColour(tone) {
        return tone === HomeController.Green ? Theme.green : tone === HomeController.Red ? Theme.red : Theme.orange
    }

    spacing: 8
    Label { text: "Activity"; font.pixelSize: Theme.headline; font.bold: true }
    RowLayout {
        objectName: "historySaveError"
        visible: list.controller.historySaveLine !== ""
        spacing: 6
        Layout.fillWidth: true
        SymbolIcon { name: "exclamationmark.triangle"; color: Theme.orange; size: Theme.callout + 3 }
        Label {
            objectName: "historySaveErrorText"
            text: list.controller.historySaveLine
            color: Theme.orange
            font.pixelSize: Theme.callout
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
    Label {
        objectName: "emptyActivity"
        visible: list.controller.activity.length === 0
        text: "Sends from this app will appear here. Full history is on the explorer."
        font.pixelSize: Theme.callout
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    // Rebuilt on every history change: the rows sit in a plain Column, outside any Layout.
    Column {
        objectName: "activityColumn"
        visible: list.controller.activity.length > 0
        Layout.fillWidth: true
        spacing: list.spacing
        Repeater {
            objectName: "activityRows"
            model: list.controller.activity
            Rectangle {
                id: recordCell
                required property activityRow modelData
                width: parent ? parent.width : 0
                implicitHeight: recordRow.implicitHeight + 20
                radius: 8
                color: Theme.tint(Theme.quaternaryFill, 0.3 * 0.18)
                RowLayout {
                    id: recordRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    SymbolIcon { name: recordCell.modelData.icon; color: list.toneColour(recordCell.modelData.tone); size: 18 }
                    ColumnLayout {
                        spacing: 2
                        Label { text: recordCell.modelData.firstLine; font.pixelSize: Theme.callout; font.weight: Font.Medium }
                        Label { text: recordCell.modelData.secondLine; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    }
                    Item { Layout.fillWidth: true }
                    ActionButton {
                        objectName: "recordLink"
                        iconName: "arrow.up.right.square"
                        iconOnly: true
                        flat: true
                        toolTip: "View on the explorer"
                        onClicked: list.openLink(recordCell.modelData.explorerURL)
                    }
                }
            }
        }
    }
    Label {
        objectName: "fullHistoryLink"
        visible: list.controller.hasAddress
        text: "View full history on the explorer"
        color: Theme.accent
        font.pixelSize: Theme.callout
        Layout.topMargin: 4
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: list.openLink(list.controller.fullHistoryURL)
        }
    }
    LinkMessage {
        id: linkMessage
        objectName: "activityLinkMessage"
        view: list.Window.contentItem
        horizontalAlignment: Text.AlignLeft
    }
}
