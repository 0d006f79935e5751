import QtQuick
import QtQuick.Layouts
import Tarnwell

// A chain screen's overview: the balance card (its rows given as children), "Send",
// "Receive" and the refresh, what the chain adds under them (`extras`), the caption on the
// chain's keys and fees, and the choice of network.
ColumnLayout {
    id: overview

    property QtObject controller
    property string chain: ""       // as NetworkPicker takes it
    property string network: ""
    property string caption: ""
    property alias captionName: captionLabel.objectName
    readonly property alias actions: actions
    property bool networkPickerShown: true

    default property alias rows: card.rows
    property alias extras: extras.data

    signal refreshRequested()
    signal switchRequested(string network)

    spacing: 14

    BalanceCard { id: card }
    // What the chain adds keeps its gap to the actions only while it is shown.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        ChainActions {
            id: actions
            controller: overview.controller
            onRefreshRequested: overview.refreshRequested()
        }
        ColumnLayout {
            id: extras
            Layout.fillWidth: true
            Layout.topMargin: implicitHeight > 0 ? overview.spacing : 0
            spacing: overview.spacing
        }
    }
    CaptionLabel {
        id: captionLabel
        objectName: "caption"
        text: overview.caption
    }
    NetworkPicker {
        visible: overview.networkPickerShown
        chain: overview.chain
        network: overview.network
        onSwitchRequested: (network) => overview.switchRequested(network)
    }
}
