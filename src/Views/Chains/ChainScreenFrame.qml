pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The shared frame of the five chain screens: header (title, network badge, "Done"), the
// controller's modes (overview, receive, send) and the send dispatch (sent view, a send that
// may still go through, else confirmation, else form). Each mode and send piece is made by a
// ChainPiece: the chain's own (below) and the frame's ChainReceive, ChainSent and
// ChainUnknown, which show what the screen filled in here.
//
// A chain screen (with `import Tarnwell`) is a ChainScreen, which holds one ChainScreenFrame
// as `frame` and passes on its "Done"; the screen fills the frame in (frame.controller: …):
//   - `controller`, the screen's ChainScreenController: the frame shows its chainName, its
//     badgeText, its receiveAddress, its mode and sets it, shows its flow's sentResult or
//     unknownOutcome (a send that may still go through) and the send piece it names
//     (flow.sendPiece), links to flow.explorerURL and asks it to finish a send (sentDone());
//   - mainColor and mainFillOpacity of the badge, and receiveCaption; Bitcoin sets
//     receiveWaits (spinner while no address) and receiveError, and reacts to receiveShown();
//   - sentTitle and linkLabel (showIdentifier/sentLine for TON; whether the link shows is
//     the controller's linkShown);
//   - overviewComponent (a ChainOverview), sendFormComponent (a SendForm) and
//     confirmComponent (a ConfirmView), with the chain's rows and notes in them (BalanceRow,
//     IconNote, CaptionLabel, ErrorLabel, Disclosure). Those components live in the chain
//     screen's file (with `pragma ComponentBehavior: Bound`), so they see its ids and
//     controller; each is made by a ChainPiece. The pieces are rebuilt on every mode
//     change, so typed values live in the controller or the screen, not in the piece (the
//     confirmation's password alone goes with its piece).
Item {
    id: frame
    objectName: "chainScreenFrame"

    // Header
    property color mainColor: Theme.blue
    property real mainFillOpacity: 0.2

    // Receive mode
    property string receiveCaption: ""
    property bool receiveCaptionCentered: false
    property bool receiveWaits: false        // a spinner stands in for the address while unknown
    property string receiveError: ""          // red text under the address (Bitcoin)

    // The screen's ChainScreenController (see above).
    property ChainScreenController controller: null
    readonly property int mode: controller ? controller.mode : ChainScreenController.Overview

    // Send dispatch
    readonly property int sendPiece: controller ? controller.flow.sendPiece : SendFlow.Form
    property Component overviewComponent
    property Component sendFormComponent
    property Component confirmComponent

    // Sent view
    property string sentTitle: "Transaction sent"
    property bool showIdentifier: true
    property string sentLine: ""              // shown instead of the identifier when showIdentifier is false
    property string linkLabel: ""
    readonly property string linkURL: controller ? controller.flow.explorerURL : ""

    signal dismissRequested()
    signal receiveShown()

    readonly property bool testNetwork: controller ? controller.testNetwork : true
    readonly property color badgeColor: testNetwork ? Theme.orange : mainColor

    implicitWidth: 470
    implicitHeight: column.implicitHeight + 48
    width: 470
    height: implicitHeight

    onModeChanged: {
        if (frame.mode === ChainScreenController.Receive)
            frame.receiveShown()
    }

    function finishSent() {
        if (frame.controller)
            frame.controller.sentDone()
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: 422
        spacing: 16

        // Header
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "chainTitle"
                text: frame.controller ? frame.controller.chainName : ""
                font.pixelSize: Theme.title2
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "chainBadge"
                text: frame.controller ? frame.controller.badgeText : ""
                color: frame.badgeColor
                font.pixelSize: Theme.caption
                font.bold: true
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                background: Rectangle {
                    radius: height / 2
                    color: Theme.tint(frame.badgeColor, frame.testNetwork ? 0.25 : frame.mainFillOpacity)
                }
            }
            ActionButton {
                objectName: "headerDone"
                text: "Done"
                onClicked: frame.dismissRequested()
            }
        }

        // Overview
        ChainPiece {
            objectName: "overviewPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Overview
            piece: frame.overviewComponent
        }

        // Receive
        ChainPiece {
            objectName: "receivePiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Receive
            piece: Component {
                ChainReceive {
                    controller: frame.controller
                    caption: frame.receiveCaption
                    captionCentered: frame.receiveCaptionCentered
                    waits: frame.receiveWaits
                    error: frame.receiveError
                }
            }
        }

        // Send: the sent view
        ChainPiece {
            objectName: "sentPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Send && frame.sendPiece === SendFlow.Sent
            piece: Component {
                ChainSent {
                    flow: frame.controller ? frame.controller.flow : null
                    linkShown: frame.controller !== null && frame.controller.linkShown
                    title: frame.sentTitle
                    showIdentifier: frame.showIdentifier
                    line: frame.sentLine
                    linkLabel: frame.linkLabel
                    linkURL: frame.linkURL
                    onDoneClicked: frame.finishSent()
                }
            }
        }

        // Send: a send that may still go through
        ChainPiece {
            objectName: "unknownPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Send && frame.sendPiece === SendFlow.Unknown
            piece: Component {
                ChainUnknown {
                    flow: frame.controller ? frame.controller.flow : null
                    linkShown: frame.controller !== null && frame.controller.linkShown
                    linkLabel: frame.linkLabel
                    linkURL: frame.linkURL
                    onDoneClicked: frame.finishSent()
                }
            }
        }

        // Send: the confirmation view
        ChainPiece {
            objectName: "confirmPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Send && frame.sendPiece === SendFlow.Confirm
            piece: frame.confirmComponent
        }

        // Send: the form
        ChainPiece {
            objectName: "formPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Send && frame.sendPiece === SendFlow.Form
            piece: frame.sendFormComponent
        }
    }
}
