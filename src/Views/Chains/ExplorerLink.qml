import QtQuick
import QtQuick.Controls.Fusion
import Tarnwell

// The link to a send on the explorer: a click opens `url`, and `message` says what became of
// the click where no browser took it.
Label {
    id: link

    property string url: ""
    property LinkMessage message
    // Underlined while the pointer is over it.
    property bool underlineOnHover: false

    color: Theme.accent
    font.pixelSize: Theme.body
    font.underline: link.underlineOnHover && area.containsMouse

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: link.underlineOnHover
        cursorShape: Qt.PointingHandCursor
        onClicked: link.message.open(link.url)
    }
}
