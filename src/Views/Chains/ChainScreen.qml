import QtQuick
import Tarnwell

// The root of a chain screen, a SheetScreen: one ChainScreenFrame, the screen sized by it,
// its "Done" passed on as dismissRequested() and its receiveShown() as the screen's own. A
// chain's view is a ChainScreen that holds its controller and fills in the frame through
// `frame` (frame.title: …, frame.overviewComponent: Component { … }).
SheetScreen {
    id: screen

    signal receiveShown()

    readonly property alias frame: frame
    // Escape leaves the sign-and-send (or switch) under way alone.
    escapeCloses: frame.controller === null || frame.controller.flow.escapeCloses

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    width: frame.width
    height: frame.height

    ChainScreenFrame {
        id: frame
        onDismissRequested: screen.dismissRequested()
        onReceiveShown: screen.receiveShown()
    }
}
