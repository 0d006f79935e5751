import QtQuick
import Tarnwell

// A chain's choice of network, its networks named as the chain's service names them. Like
// every SegmentedPicker it does not move by itself: the choice follows the published state.
SegmentedPicker {
    id: picker

    required property ChainScreenController controller

    objectName: "networkPicker"
    label: "Network"
    options: controller.networkNames
    selectedIndex: controller.networkIndex
    onPicked: (index) => picker.controller.pickNetwork(index)
}
