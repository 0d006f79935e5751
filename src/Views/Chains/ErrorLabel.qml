import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A screen's error text (red, wrapped, as written), hidden while there is none: `message`
// takes a controller's errorMessage, "" when there is no error.
Label {
    property string message: ""

    Layout.fillWidth: true
    visible: message !== ""
    text: message
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pixelSize: Theme.callout
    color: Theme.red
}
