import QtQuick
import Tarnwell

// One line of monospaced, selectable text (an address or a transaction id). When it does not
// fit it is shortened in the middle; a click shows the whole line for selecting and copying.
Item {
    id: root

    property string text: ""
    property int pixelSize: Theme.caption
    property color color: Theme.primaryText
    property int horizontalAlignment: Text.AlignLeft
    property bool bold: false

    readonly property bool fits: full.contentWidth <= width

    implicitWidth: full.contentWidth
    implicitHeight: full.implicitHeight

    TextInput {
        id: full
        objectName: "monoLineInput"
        anchors.fill: parent
        visible: root.fits || activeFocus
        text: root.text
        readOnly: true
        selectByMouse: true
        clip: true
        font.family: Theme.monospaceFamily
        font.pixelSize: root.pixelSize
        font.bold: root.bold
        color: root.color
        horizontalAlignment: root.horizontalAlignment
    }

    Text {
        id: shortened
        anchors.fill: parent
        visible: !full.visible
        text: root.text
        elide: Text.ElideMiddle
        font: full.font
        color: root.color
        horizontalAlignment: root.horizontalAlignment
        textFormat: Text.PlainText
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onClicked: full.forceActiveFocus()
        }
    }
}
