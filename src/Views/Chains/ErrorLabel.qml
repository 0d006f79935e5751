import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// A screen's error text (red, wrapped, as written), hidden while there is none. `message`
// takes a controller's errorMessage as it is: undefined or null when there is no error.
Label {
    property var message: undefined
    readonly property bool hasMessage: message !== undefined && message !== null && String(message) !== ""

    Layout.fillWidth: true
    visible: hasMessage
    text: hasMessage ? String(message) : ""
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pixelSize: Theme.callout
    color: Theme.red
}
