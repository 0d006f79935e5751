import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// Under a link: what became of the last click on it, as UrlOpener.openOrCopy says (no browser
// took it, so it is on the clipboard); nothing shows while there is nothing to say.
Label {
    Layout.fillWidth: true
    visible: text !== ""
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font.pixelSize: Theme.callout
    color: Theme.orange
}
