import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The shared frame of the five chain screens: header (title, network badge, "Done"), the
// controller's modes (overview, receive, send), the receive mode with its QR code, and the
// send dispatch (sent view, else confirmation, else form).
//
// A chain screen (with `import Tarnwell`) is a ChainScreen, which holds one ChainScreenFrame
// as `frame` and passes on its "Done"; the screen fills the frame in (frame.title: …):
//   - title (NetworkInfo.chainName), testLabel, mainColor, mainFillOpacity, isTestNetwork;
//   - receiveAddress (undefined/"" while unknown) and receiveCaption; Bitcoin sets
//     receiveWaits (spinner while no address) and receiveError, and reacts to receiveShown();
//   - `controller`, the screen's ChainScreenController: the frame shows its mode and sets
//     it, shows its sentResult or its unknownOutcome (a send that may still go through) and
//     the send piece it names (sendPiece), links to its explorerURL and asks it to finish a
//     send (sentDone());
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
    property string title: ""
    property string testLabel: "TESTNET"
    property color mainColor: Theme.blue
    property real mainFillOpacity: 0.2
    property bool isTestNetwork: true

    // Receive mode
    property var receiveAddress: undefined
    property string receiveCaption: ""
    property bool receiveCaptionCentered: false
    property bool receiveWaits: false        // a spinner stands in for the address while unknown
    property var receiveError: undefined      // red text under the address (Bitcoin)

    // The screen's ChainScreenController (see above).
    property ChainScreenController controller: null
    readonly property int mode: controller ? controller.mode : ChainScreenController.Overview

    // Send dispatch
    readonly property var resultText: controller ? controller.sentResult : undefined
    readonly property int sendPiece: controller ? controller.sendPiece : ChainScreenController.Form
    property Component overviewComponent
    property Component sendFormComponent
    property Component confirmComponent

    // Sent view
    property string sentTitle: "Transaction sent"
    property bool showIdentifier: true
    property string sentLine: ""              // shown instead of the identifier when showIdentifier is false
    property string linkLabel: ""
    readonly property string linkURL: controller ? controller.explorerURL : ""
    readonly property bool showLink: controller !== null && controller.linkShown

    signal dismissRequested()
    signal receiveShown()

    readonly property bool addressKnown: receiveAddress !== undefined && receiveAddress !== null
                                         && String(receiveAddress) !== ""
    readonly property bool hasResult: resultText !== undefined && resultText !== null
                                      && String(resultText) !== ""
    readonly property color badgeColor: isTestNetwork ? Theme.orange : mainColor
    readonly property string badgeText: isTestNetwork ? testLabel : "MAINNET"

    implicitWidth: 470
    implicitHeight: column.implicitHeight + 48
    width: 470
    height: implicitHeight

    onModeChanged: {
        if (frame.mode === ChainScreenController.Receive)
            frame.receiveShown()
    }

    // What became of the last click on the link when no browser took it.
    property string linkMessage: ""

    function openLink() {
        if (frame.linkURL !== "")
            frame.linkMessage = UrlOpener.openOrCopy(frame.linkURL)
    }

    function finishSent() {
        frame.linkMessage = ""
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
                text: frame.title
                font.pixelSize: Theme.title2
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "chainBadge"
                text: frame.badgeText
                color: frame.badgeColor
                font.pixelSize: Theme.caption
                font.bold: true
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                background: Rectangle {
                    radius: height / 2
                    color: Theme.tint(frame.badgeColor, frame.isTestNetwork ? 0.25 : frame.mainFillOpacity)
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
        ColumnLayout {
            objectName: "receiveColumn"
            // A nested layout is only as wide as its widest piece unless told otherwise;
            // the receive pieces are centred on the sheet's whole width.
            Layout.fillWidth: true
            Layout.preferredWidth: column.width
            visible: frame.mode === ChainScreenController.Receive
            spacing: 14

            Rectangle {
                objectName: "receiveQR"
                Layout.alignment: Qt.AlignHCenter
                // Where no code can be made, nothing stands in its place.
                visible: frame.addressKnown && frame.controller !== null
                         && frame.controller.qrCodeAvailable(String(frame.receiveAddress)) && qr.status !== Image.Error
                width: 200
                height: 200
                radius: 8
                color: "#FFFFFF"
                clip: true
                Image {
                    id: qr
                    anchors.fill: parent
                    source: frame.addressKnown && frame.mode === ChainScreenController.Receive ? Format.qrSource(String(frame.receiveAddress)) : ""
                    sourceSize.width: 240
                    sourceSize.height: 240
                    smooth: false
                    mipmap: false
                    cache: false
                }
            }

            Spinner {
                objectName: "receiveSpinner"
                size: 32
                Layout.alignment: Qt.AlignHCenter
                visible: frame.receiveWaits && !frame.addressKnown
                running: visible
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 422
                visible: frame.addressKnown
                implicitWidth: addressText.implicitWidth + 16
                implicitHeight: addressText.implicitHeight + 16
                radius: 8
                color: Theme.tint(Theme.quaternaryFill, 0.08)
                TextEdit {
                    id: addressText
                    objectName: "receiveAddress"
                    x: 8
                    y: 8
                    width: Math.min(implicitWidth, 406)
                    text: frame.addressKnown ? String(frame.receiveAddress) : ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.callout
                    textFormat: TextEdit.PlainText
                }
            }

            CopyButton {
                objectName: "receiveCopy"
                Layout.alignment: Qt.AlignHCenter
                visible: frame.addressKnown
                text: frame.addressKnown ? String(frame.receiveAddress) : ""
            }

            Label {
                objectName: "receiveCaption"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 422
                visible: frame.addressKnown
                text: frame.receiveCaption
                wrapMode: Text.WordWrap
                horizontalAlignment: frame.receiveCaptionCentered ? Text.AlignHCenter : Text.AlignLeft
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }

            Label {
                objectName: "receiveError"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 422
                visible: frame.receiveError !== undefined && frame.receiveError !== null && String(frame.receiveError) !== ""
                text: visible ? String(frame.receiveError) : ""
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.callout
                color: Theme.red
            }

            ActionButton {
                objectName: "receiveBack"
                Layout.alignment: Qt.AlignHCenter
                text: "Back"
                onClicked: frame.controller.mode = ChainScreenController.Overview
            }
        }

        // Send: the sent view
        ColumnLayout {
            objectName: "sentView"
            Layout.fillWidth: true
            Layout.preferredWidth: column.width
            visible: frame.mode === ChainScreenController.Send && frame.sendPiece === ChainScreenController.Sent
            spacing: 12

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "paperplane.circle.fill"
                size: 38
                color: Theme.green
            }
            Label {
                objectName: "sentTitle"
                Layout.alignment: Qt.AlignHCenter
                text: frame.sentTitle
                font.pixelSize: Theme.headline
                font.bold: true
            }
            MonoLine {
                objectName: "sentIdentifier"
                Layout.fillWidth: true
                visible: frame.showIdentifier
                text: frame.hasResult ? String(frame.resultText) : ""
                pixelSize: Theme.caption
                horizontalAlignment: Text.AlignHCenter
            }
            Label {
                objectName: "sentLine"
                Layout.alignment: Qt.AlignHCenter
                visible: !frame.showIdentifier
                text: frame.sentLine
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            Label {
                objectName: "sentLink"
                Layout.alignment: Qt.AlignHCenter
                visible: frame.showLink
                text: frame.linkLabel
                color: Theme.accent
                font.pixelSize: Theme.body
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: frame.openLink()
                }
            }
            Label {
                objectName: "sentLinkMessage"
                Layout.fillWidth: true
                visible: text !== ""
                text: frame.linkMessage
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.callout
                color: Theme.orange
            }
            ActionButton {
                objectName: "sentDone"
                Layout.alignment: Qt.AlignHCenter
                text: "Done"
                prominent: true
                onClicked: frame.finishSent()
            }
        }

        // Send: a send that may still go through. Nothing here signs again: the message, the
        // send's identifier whole and selectable, to copy and to look up, then a fresh start.
        ColumnLayout {
            objectName: "unknownView"
            Layout.fillWidth: true
            Layout.preferredWidth: column.width
            visible: frame.mode === ChainScreenController.Send && frame.sendPiece === ChainScreenController.Unknown
            spacing: 12

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "exclamationmark.triangle.fill"
                size: 38
                color: Theme.orange
            }
            Label {
                objectName: "unknownMessage"
                Layout.fillWidth: true
                text: frame.controller ? frame.controller.unknownOutcome : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: Theme.callout
            }
            Rectangle {
                Layout.fillWidth: true
                visible: unknownIdentifier.text !== ""
                implicitHeight: unknownIdentifier.implicitHeight + 16
                radius: 8
                color: Theme.tint(Theme.quaternaryFill, 0.08)
                TextEdit {
                    id: unknownIdentifier
                    objectName: "unknownIdentifier"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    text: frame.controller ? frame.controller.unknownIdentifier : ""
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.callout
                    color: Theme.primaryText
                    textFormat: TextEdit.PlainText
                }
            }
            CopyButton {
                objectName: "unknownCopy"
                Layout.alignment: Qt.AlignHCenter
                visible: unknownIdentifier.text !== ""
                text: unknownIdentifier.text
            }
            Label {
                objectName: "unknownLink"
                Layout.alignment: Qt.AlignHCenter
                visible: frame.showLink && frame.linkURL !== ""
                text: frame.linkLabel
                color: Theme.accent
                font.pixelSize: Theme.body
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: frame.openLink()
                }
            }
            Label {
                objectName: "unknownLinkMessage"
                Layout.fillWidth: true
                visible: text !== ""
                text: frame.linkMessage
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.callout
                color: Theme.orange
            }
            ActionButton {
                objectName: "unknownDone"
                Layout.alignment: Qt.AlignHCenter
                text: "Done"
                prominent: true
                onClicked: frame.finishSent()
            }
        }

        // Send: the confirmation view
        ChainPiece {
            objectName: "confirmPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Send && frame.sendPiece === ChainScreenController.Confirm
            piece: frame.confirmComponent
        }

        // Send: the form
        ChainPiece {
            objectName: "formPiece"
            Layout.fillWidth: true
            shown: frame.mode === ChainScreenController.Send && frame.sendPiece === ChainScreenController.Form
            piece: frame.sendFormComponent
        }
    }
}
