pragma ComponentBehavior: Bound
import QtQuick
import Tarnwell
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// Copies one text to the clipboard and confirms it in its own label for a moment.
// `text` is what a press copies; the label is "Copy" / "Copied".
Item {
    id: root

    property string text: ""
    property bool copied: false
    // Creators restyle the label: icon only, and without the button's border.
    property bool iconOnly: false
    property bool bordered: true
    // How long the confirmation shows; every press starts a timer of its own.
    property int resetInterval: 1500

    readonly property string title: copied ? "Copied" : "Copy"
    readonly property string iconName: copied ? "checkmark" : "doc.on.doc"

    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    function press() {
        Clipboard.copyText(root.text)
        root.copied = true
        resetTimer.createObject(root)
        root.clicked()
    }

    Component {
        id: resetTimer
        Timer {
            interval: root.resetInterval
            running: true
            onTriggered: {
                root.copied = false
                destroy()
            }
        }
    }

    Button {
        id: button
        objectName: "copyButton"
        anchors.fill: parent
        flat: !root.bordered
        padding: root.bordered ? 6 : 2
        horizontalPadding: root.bordered ? 10 : 2
        hoverEnabled: true
        ToolTip.visible: root.iconOnly && hovered
        ToolTip.text: root.title
        contentItem: RowLayout {
            spacing: 4
            SymbolIcon {
                name: root.iconName
                size: Theme.body + 2
                color: root.bordered ? Theme.primaryText : Theme.secondaryText
            }
            Label {
                visible: !root.iconOnly
                text: root.title
                font.pixelSize: Theme.body
            }
        }
        onClicked: root.press()
        // Sized by its content: the style's own background is a fixed 80-100 px box.
        background: Rectangle {
            implicitWidth: 0
            implicitHeight: 0
            radius: 6
            visible: root.bordered || button.hovered || button.down
            color: button.down ? Theme.tint(Theme.quaternaryFill, 0.2)
                               : (root.bordered ? "#FFFFFF" : Theme.tint(Theme.quaternaryFill, 0.1))
            border.width: root.bordered ? 1 : 0
            border.color: Theme.separator
        }
    }
}
