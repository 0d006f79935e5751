import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// Why a send may still go through, as the flow words it: between words, and only the
// identifier, longer than a line, broken where it must.
Label {
    objectName: "unknownMessage"
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    font.pixelSize: Theme.callout
}
