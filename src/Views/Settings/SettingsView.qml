pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The settings sheet: network, fiat values, custom endpoint, recovery phrase, deletion, one
// file per section beside this one. The logic lives in SettingsController.
SheetScreen {
    id: root
    objectName: "settingsView"

    readonly property alias controller: settings

    implicitWidth: 480
    implicitHeight: 560

    SettingsController {
        id: settings
        appState: AppState
        phraseView: phraseSection.phraseView
        onDismissRequested: root.dismissRequested()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.dismissRequested()
    }

    // A section's message stands under its button, in a line kept for it. That line comes into
    // sight with the button as the person types into the section (`slotWanted`), so the message
    // a press brings shows without the sheet moving the button just pressed. Only where the
    // button is out of sight (pressed from the keyboard) is the message itself scrolled into
    // sight (`messageWanted`); a message below the visible area would make its button look
    // dead. The sheet grows with the message only once its layouts have run, so that scroll is
    // made again as it grows, until the user scrolls by hand.
    property Item sightTarget: null
    function messageWanted(error: SectionError) {
        Qt.callLater(root.bringMessageIntoView, error) // qmllint disable type
    }
    function slotWanted(error: SectionError) {
        Qt.callLater(root.bringSlotIntoView, error) // qmllint disable type
    }
    function bringMessageIntoView(error: SectionError) {
        if (error.control && root.inSight(error.control))
            return
        sightTarget = error
        scrollToSightTarget()
    }
    function bringSlotIntoView(error: SectionError) {
        sightTarget = null
        scrollIntoSight(error)
    }
    function inSight(item: Item): bool {
        const flick = scroller.contentItem as Flickable
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        return item.visible && top >= flick.contentY - 0.5 && top + item.height <= flick.contentY + flick.height + 0.5
    }
    function scrollToSightTarget() {
        if (sightTarget)
            scrollIntoSight(sightTarget)
    }
    function scrollIntoSight(item: Item) {
        if (!item.visible)
            return
        const flick = scroller.contentItem as Flickable
        for (let p = item.parent; p && p !== flick; p = p.parent)
            if (typeof p.forceLayout === "function")
                p.forceLayout()
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(maxY, bottom - flick.height)
        else if (top < flick.contentY)
            flick.contentY = Math.max(0, top)
    }
    Connections {
        target: scroller.contentItem
        function onContentHeightChanged() { root.scrollToSightTarget() }
        function onMovementStarted() { root.sightTarget = null }
    }

    // Nothing typed or revealed outlives the sheet.
    Component.onDestruction: phraseSection.hidePhrase()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            Label {
                text: "Settings"
                font.pixelSize: Theme.title2
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            ActionButton {
                objectName: "doneButton"
                text: "Done"
                prominent: true
                onClicked: root.dismissRequested()
            }
        }

        ScrollView {
            id: scroller
            objectName: "settingsScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: scroller.availableWidth - 12
                spacing: 20

                NetworkSection { controller: settings }
                Separator { }
                FiatSection { controller: settings }
                Separator { }
                EndpointSection { controller: settings }
                Separator { }
                PhraseSection {
                    id: phraseSection
                    controller: settings
                    onMessageWanted: error => root.messageWanted(error)
                    onSlotWanted: error => root.slotWanted(error)
                }
                Separator { }
                DeletionSection {
                    controller: settings
                    onMessageWanted: error => root.messageWanted(error)
                    onSlotWanted: error => root.slotWanted(error)
                }
            }
        }
    }
}
