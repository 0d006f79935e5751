pragma ComponentBehavior: Bound
import QtQuick
import Tarnwell
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// A labelled segmented control. It never changes its selection by itself: a press reports
// `picked(index)` and the owner moves `selectedIndex` (for example once a switch is published).
RowLayout {
    id: picker

    property string label: ""
    property list<string> options
    property int selectedIndex: 0

    signal picked(int index)

    spacing: 8

    Label {
        visible: picker.label !== ""
        text: picker.label
        font.pixelSize: Theme.body
    }

    Row {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: picker.options
            delegate: Button {
                id: segment
                required property int index
                required property string modelData
                objectName: "segment_" + modelData
                text: modelData
                width: Math.max(implicitWidth, 70)
                padding: 4
                horizontalPadding: 12
                font.pixelSize: Theme.callout
                onClicked: picker.picked(index)
                contentItem: Label {
                    text: segment.text
                    font: segment.font
                    horizontalAlignment: Text.AlignHCenter
                    color: segment.index === picker.selectedIndex ? "#FFFFFF" : Theme.primaryText
                }
                background: Rectangle {
                    implicitHeight: 24
                    radius: 5
                    color: segment.index === picker.selectedIndex ? Theme.accent : "#FFFFFF"
                    border.width: 1
                    border.color: Theme.separator
                }
            }
        }
    }
}
