import QtQuick
import QtQuick.Layouts
import Tarnwell

// A hairline between the parts of a card or a view.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: Theme.separator
}
