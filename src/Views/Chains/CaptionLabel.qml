import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// Small grey explanatory text across the screen's width.
Label {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    font.pixelSize: Theme.caption
    color: Theme.secondaryText
}
