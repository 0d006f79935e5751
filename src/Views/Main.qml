import QtQuick
import QtQuick.Window
import Tarnwell

// A window of the application's one window group; it never shrinks below the root view's
// minimum. The platform's new-window shortcut opens another over the same central state.
// Closed, it goes with everything in it.
Window {
    id: window
    visible: true
    title: ""
    minimumWidth: 520
    minimumHeight: 640
    width: 520
    height: 640

    Component.onCompleted: WindowGroup.adopt(window)

    // Application-wide, so an open sheet or menu does not block it; only the active window's
    // is enabled, so one press opens one window.
    Shortcut {
        objectName: "newWindowShortcut"
        // Qt 6.4's qmllint cannot resolve StandardKey.
        sequences: [StandardKey.New] // qmllint disable unqualified
        context: Qt.ApplicationShortcut
        enabled: window.active
        onActivated: WindowGroup.openWindow()
    }

    ContentView {
        anchors.fill: parent
    }
}
