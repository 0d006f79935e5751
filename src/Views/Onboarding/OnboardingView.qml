import QtQuick
import Tarnwell

// The first-run flow: create a wallet with a verified backup, or import a phrase. One file
// per step beside this one; the controller says which shows.
Item {
    id: root
    objectName: "onboardingView"

    readonly property OnboardingController flow: onboarding

    OnboardingController {
        id: onboarding
        appState: AppState
    }

    Item {
        anchors.fill: parent
        anchors.margins: 32

        WelcomeStep { controller: onboarding }
        PasswordStep { controller: onboarding }
        PhraseStep { controller: onboarding }
        VerifyStep { controller: onboarding }
        ImportStep { controller: onboarding }
        SetUpElsewhereStep { controller: onboarding }
    }
}
