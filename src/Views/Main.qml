import QtQuick
import QtQuick.Window

// The single window; it never shrinks below the root view's minimum.
Window {
    id: window
    visible: true
    title: ""
    minimumWidth: 520
    minimumHeight: 640
    width: 520
    height: 640

    ContentView {
        anchors.fill: parent
    }
}
