import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// Under a link: what became of the last click on it, `open(url)`, when no browser took it (the
// link is then on the clipboard); nothing shows while there is nothing to say. The line goes
// with the next press or key in `view` (the item it stands in unless told), when that view is
// hidden or goes, and when the clipboard no longer holds the link: LinkNotice decides.
Label {
    id: line

    property alias view: notice.view

    function open(url: string) { notice.open(url) }

    LinkNotice {
        id: notice
        view: line.parent
    }

    Layout.fillWidth: true
    text: notice.message
    visible: text !== ""
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font.pixelSize: Theme.callout
    color: Theme.orange
}
