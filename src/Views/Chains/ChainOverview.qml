import QtQuick
import QtQuick.Layouts
import Tarnwell

// A chain screen's overview: the balance card (its rows given as children), "Send",
// "Receive" and the controller's refresh (`actions`), what the chain adds under them
// (`extras`), the caption on the chain's keys and fees, what the chain adds under it
// (`footer`), and the controller's choice of network (unless the chain makes its own).
ColumnLayout {
    id: overview
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property ChainScreenController controller
    property string caption: ""
    property alias captionName: captionLabel.objectName
    readonly property alias actions: actions
    property bool networkPickerShown: true

    default property alias rows: card.rows
    property alias cardSpacing: card.spacing
    property alias extras: extras.data
    property alias footer: footer.data
    // Whether what the chain adds shows now: hidden, it takes no room and no gap.
    property bool extrasShown: false
    property bool footerShown: false

    // After the mode is Receive.
    signal receiveChosen()

    spacing: 14

    BalanceCard { id: card }
    // What the chain adds keeps its gap to the actions only while it is shown. A layout's
    // implicit height is no guide to that: it can keep the height of a piece just hidden.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        ChainActions {
            id: actions
            controller: overview.controller
            onRefreshRequested: overview.controller.refresh()
            onReceiveChosen: overview.receiveChosen()
        }
        ColumnLayout {
            id: extras
            objectName: "overviewExtras"
            Layout.fillWidth: true
            Layout.topMargin: overview.spacing
            visible: overview.extrasShown
            spacing: overview.spacing
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        CaptionLabel {
            id: captionLabel
            objectName: "caption"
            text: overview.caption
        }
        ColumnLayout {
            id: footer
            Layout.fillWidth: true
            Layout.topMargin: overview.spacing
            visible: overview.footerShown
            spacing: overview.spacing
        }
    }
    NetworkPicker {
        visible: overview.networkPickerShown
        controller: overview.controller
    }
}
