import QtQuick
import Tarnwell

// A chain's choice of network, its networks named as the chain's service names them. Like
// every SegmentedPicker it does not move by itself: `network` follows the published state.
SegmentedPicker {
    id: picker

    property string chain: ""      // "ton", "tron", "xrpl", "solana", "bitcoin"
    property string network: ""    // the chain's current network, as its string form

    signal switchRequested(string network)

    readonly property var networks: NetworkInfo.chainNetworks(chain)

    objectName: "networkPicker"
    label: "Network"
    options: networks.map(n => n.name)
    selectedIndex: networks.findIndex(n => n.value === network)
    onPicked: (index) => picker.switchRequested(picker.networks[index].value)
}
