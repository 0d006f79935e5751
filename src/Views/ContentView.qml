import QtQuick
import Tarnwell

// The root view: shows exactly one screen, chosen by the central state's phase. The Loader
// builds the screen afresh on every change, so no screen-local state survives it.
Item {
    id: root
    objectName: "contentView"

    readonly property string phase: AppState ? AppState.phase : ""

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
