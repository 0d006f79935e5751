import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The first step: what Tarnwell is, and the choice between a new wallet and an import.
ColumnLayout {
    id: step
    objectName: "welcomeStep"

    required property OnboardingController controller

    visible: controller.step === OnboardingController.Welcome
    anchors.centerIn: parent
    width: Math.min(parent.width, 480)
    spacing: 20
    SymbolIcon {
        name: "lock.shield"
        size: 56
        color: Theme.blue
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Tarnwell"
        font.pixelSize: Theme.largeTitle
        font.bold: true
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        text: "Self-custody wallet for stablecoins, ETH and Bitcoin —\n"
              + "11 EVM chains + Bitcoin from one recovery phrase.\n"
              + "Keys are encrypted locally with Tarnwell's own vault format; they never leave this computer."
        horizontalAlignment: Text.AlignHCenter
        color: Theme.secondaryText
        font.pixelSize: Theme.body
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    ColumnLayout {
        spacing: 12
        Layout.topMargin: 8
        Layout.alignment: Qt.AlignHCenter
        ActionButton {
            objectName: "createButton"
            text: "Create a new wallet"
            prominent: true
            large: true
            Layout.preferredWidth: 260
            onClicked: step.controller.createNew()
        }
        ActionButton {
            objectName: "importButton"
            text: "Import an existing wallet"
            large: true
            Layout.preferredWidth: 260
            onClicked: step.controller.importExisting()
        }
    }
}
