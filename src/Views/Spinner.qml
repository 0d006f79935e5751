pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Tarnwell

// The spinning progress indicator, drawn at the size asked for: the style's own one keeps
// its padding and shrinks to a dot in small sizes.
BusyIndicator {
    id: control

    property real size: 20
    property color color: Theme.secondaryText

    padding: 0
    implicitWidth: size
    implicitHeight: size

    contentItem: Item {
        objectName: "spinnerFace"
        implicitWidth: control.size
        implicitHeight: control.size
        opacity: control.running ? 1 : 0

        Repeater {
            model: 8
            // Each blade turned about the face's centre.
            Item {
                required property int index
                width: control.size
                height: control.size
                rotation: index * 45
                opacity: 0.2 + 0.8 * index / 7
                Rectangle {
                    x: (control.size - width) / 2
                    width: Math.max(2, control.size * 0.11)
                    height: control.size * 0.28
                    radius: width / 2
                    color: control.color
                }
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: control.running && control.visible
        }
    }
}
