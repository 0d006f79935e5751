import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A disclosure group: a title behind a triangle; a press on either asks to show or hide
// what is given as children. It does not open by itself: `expanded` follows its owner.
ColumnLayout {
    id: group

    property string title: ""
    property bool expanded: false
    // The object names the title and the shown part are found by.
    property string titleName: ""
    property string contentName: ""
    property alias buttonName: button.objectName

    default property alias content: body.data

    signal toggled()

    Layout.fillWidth: true
    spacing: 0

    AbstractButton {
        id: button
        onClicked: group.toggled()
        contentItem: RowLayout {
            spacing: 4
            Label {
                text: group.expanded ? "\u25BE" : "\u25B8"
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            Label { objectName: group.titleName; text: group.title; font.pixelSize: Theme.callout }
        }
    }
    ColumnLayout {
        id: body
        objectName: group.contentName
        Layout.fillWidth: true
        Layout.topMargin: 6
        visible: group.expanded
        spacing: 8
    }
}
