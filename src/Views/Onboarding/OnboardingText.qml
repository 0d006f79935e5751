import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// What a first-run step asks for and why.
Label {
    color: Theme.secondaryText
    font.pixelSize: Theme.body
    wrapMode: Text.WordWrap
    Layout.fillWidth: true
}
