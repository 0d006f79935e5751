import QtQuick
import QtQuick.Controls.Fusion
import Tarnwell

// A first-run step's title.
Label {
    font.pixelSize: Theme.title2
    font.bold: true
}
