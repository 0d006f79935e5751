import QtQuick
import QtQuick.Window
import Tarnwell

// A window of the application's one window group; it never shrinks below the root view's
// minimum. The platform's new-window shortcut opens another over the same central state.
Window {
    id: window
    visible: true
    title: ""
    minimumWidth: 520
    minimumHeight: 640
    width: 520
    height: 640

    Shortcut {
        objectName: "newWindowShortcut"
        sequences: [StandardKey.New]
        onActivated: WindowGroup.openWindow()
    }

    ContentView {
        anchors.fill: parent
    }
}
