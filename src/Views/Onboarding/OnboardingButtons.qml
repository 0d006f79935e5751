import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A step's way back and way on; while the vault is sealed, the spinner and its line between
// them, and neither takes a press.
RowLayout {
    id: row

    required property OnboardingController controller
    property alias backText: back.text
    property alias mainText: main.text
    property string backName
    property string mainName
    signal backClicked()
    signal mainClicked()

    Layout.fillWidth: true
    spacing: 8
    ActionButton {
        id: back
        objectName: row.backName
        enabled: row.controller.controlsEnabled
        onClicked: row.backClicked()
    }
    Item { Layout.fillWidth: true }
    Spinner {
        objectName: "sealingSpinner"
        visible: row.controller.saving
        running: visible
        size: 18
    }
    Label {
        objectName: "sealingText"
        visible: row.controller.saving
        text: row.controller.savingText
        color: Theme.secondaryText
        font.pixelSize: Theme.body
    }
    ActionButton {
        id: main
        objectName: row.mainName
        prominent: true
        enabled: row.controller.controlsEnabled
        onClicked: row.mainClicked()
    }
}
