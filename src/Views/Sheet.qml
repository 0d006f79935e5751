import QtQuick
import Tarnwell
import QtQuick.Controls.Fusion
import QtQuick.Controls.impl

// A modal sheet over the window. Its screen, a SheetScreen, is built fresh each time it opens
// and dropped when it closes. The presenter binds `shown` to its flag and clears the flag in
// onDismissed; the screen asks to close with its signal dismissRequested(), and its
// `escapeCloses` (from its controller) keeps Escape from closing it while false.
Popup {
    id: sheet

    property bool shown: false
    property url source
    readonly property SheetScreen item: (contentItem as Loader).item as SheetScreen
    readonly property bool escapeCloses: !item || item.escapeCloses

    signal dismissed()

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: escapeCloses ? Popup.CloseOnEscape : Popup.NoAutoClose
    // Centred for the screen it opens with, then its top edge stays while the content changes
    // (a chain screen's modes and panels, the send's stages): it grows and shrinks downwards,
    // moving up only as far as the window needs.
    property real topEdge: -1 // not placed yet: centred
    readonly property real centredTop: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    function placeTop() { topEdge = centredTop }
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: topEdge < 0 || !parent ? centredTop : Math.max(0, Math.min(topEdge, parent.height - height))
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
    height: parent ? Math.min(implicitHeight, parent.height) : implicitHeight

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: {
        topEdge = -1
        if (shown)
            dismissed()
    }

    background: Rectangle {
        color: Theme.background
        radius: 10
        border.color: Theme.separator
    }

    contentItem: Loader {
        objectName: "sheetLoader"
        focus: true
        active: sheet.visible
        source: sheet.source
    }

    // Placed in the first frame that shows the screen: only then have its layouts run, so
    // its height is the one a person sees (a chain screen's pieces are sized in that pass).
    Connections {
        target: sheet.visible && sheet.topEdge < 0 && sheet.item ? sheet.contentItem.Window.window : null
        function onAfterAnimating() { sheet.placeTop() }
    }

    Connections {
        target: sheet.parent
        function onHeightChanged() { if (sheet.topEdge >= 0) sheet.placeTop() }
    }

    // Closed with its window as if dismissed: its screen lets go of what it shows (a revealed
    // phrase and its copy on the clipboard) there and then, as at Done.
    Connections {
        target: sheet.parent ? sheet.parent.Window.window : null
        function onClosing() { sheet.close() }
    }

    Connections {
        target: sheet.item
        function onDismissRequested() { sheet.close() }
    }
}
