import QtQuick
import Tarnwell

// The root view: shows exactly one screen, chosen by the central state's phase. The Loader
// builds the screen afresh on every change, so no screen-local state survives it.
Item {
    id: root
    objectName: "contentView"

    readonly property string phase: AppState ? AppState.phase : ""

    // A change of phase lets go of the screen that took a password or phrase (the lock, the
    // onboarding, the home screen with its sheets). Collecting the script heap then frees the
    // strings read from their fields, which would otherwise stay reachable until the heap next
    // fills; later, so the old screen's objects are garbage too.
    onPhaseChanged: Qt.callLater(root.collectGarbage)
    function collectGarbage() { gc() }

    Loader {
        id: screen
        objectName: "screenLoader"
        anchors.fill: parent
        source: root.phase === "onboarding" ? "qrc:/Tarnwell/src/Views/Onboarding/OnboardingView.qml"
              : root.phase === "locked" ? "qrc:/Tarnwell/src/Views/Onboarding/UnlockView.qml"
              : root.phase === "unlocked" ? "qrc:/Tarnwell/src/Views/Home/HomeView.qml"
              : ""
    }
}
