import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// What a first-run step asks for and why.
Label {
    color: Theme.secondaryText
    font.pixelSize: Theme.body
    wrapMode: Text.WordWrap
    Layout.fillWidth: true
}
