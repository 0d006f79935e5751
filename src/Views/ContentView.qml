import QtQuick
import QtQuick.Controls.Fusion
import Tarnwell

// The root view: shows exactly one screen, chosen by the central state's phase (or the
// first-run flow while it holds the window). The Loader builds the screen afresh on every
// change, so no screen-local state survives it.
Item {
    id: root
    objectName: "contentView"

    readonly property int phase: AppState ? AppState.phase : -1
    // A first-run flow that another window's sealing overtook keeps this window until its
    // person has read why their password does not open the wallet: its `holdsWindow`, copied
    // as it changes (a binding through the loaded item would loop when it lets go).
    property bool onboardingHeld: false

    // A change of phase, or a held flow let go, lets go of the screen that took a password or
    // phrase (the lock, the onboarding, the home screen with its sheets). Collecting the script
    // heap then frees the strings read from their fields, which would otherwise stay reachable
    // until the heap next fills; later, so the old screen's objects are garbage too.
    // Qt 6.4's qmllint takes Qt.callLater for a property (here and in SettingsView).
    onPhaseChanged: Qt.callLater(root.collectGarbage) // qmllint disable type
    onOnboardingHeldChanged: Qt.callLater(root.collectGarbage) // qmllint disable type
    function collectGarbage() { gc() }

    // A failed write of the preferences (a network choice, the Bitcoin scan records), on every screen.
    Rectangle {
        id: preferencesError
        objectName: "preferencesSaveError"
        visible: AppState ? AppState.preferencesSaveError !== "" : false
        anchors { top: parent.top; left: parent.left; right: parent.right }
        height: visible ? preferencesErrorText.implicitHeight + 12 : 0
        color: Theme.background
        Label {
            id: preferencesErrorText
            objectName: "preferencesSaveErrorText"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
            text: Format.preferencesSaveLine(AppState ? AppState.preferencesSaveError : "")
            color: Theme.orange
            font.pixelSize: Theme.callout
            wrapMode: Text.WordWrap
        }
    }

    Loader {
        id: screen
        objectName: "screenLoader"
        anchors { top: preferencesError.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        source: root.phase === AppState.Onboarding || root.onboardingHeld ? "qrc:/Tarnwell/src/Views/Onboarding/OnboardingView.qml"
              : root.phase === AppState.Locked ? "qrc:/Tarnwell/src/Views/Onboarding/UnlockView.qml"
              : root.phase === AppState.Unlocked ? "qrc:/Tarnwell/src/Views/Home/HomeView.qml"
              : ""
    }
    Connections {
        target: (screen.item as OnboardingView)?.flow ?? null
        function onStepChanged() { root.onboardingHeld = (screen.item as OnboardingView)?.flow.holdsWindow ?? false }
    }
}
