import QtQuick
import Tarnwell
import QtQuick.Controls.Fusion

// A capsule naming an EVM network (its string form in `network`); test networks in orange.
Rectangle {
    id: badge

    property string network: ""

    readonly property bool testnet: Format.isTestnet(network)
    readonly property color tone: testnet ? Theme.orange : Theme.blue
    readonly property string label: NetworkInfo.badgeText(network)

    implicitWidth: labelText.implicitWidth + 20
    implicitHeight: labelText.implicitHeight + 8
    radius: height / 2
    color: Theme.tint(tone, testnet ? 0.25 : 0.18)
    clip: true

    Label {
        id: labelText
        objectName: "networkBadgeText"
        anchors.centerIn: parent
        text: badge.label
        color: badge.tone
        font.pixelSize: Theme.caption
        font.bold: true
    }
}
