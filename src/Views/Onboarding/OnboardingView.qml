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

    // A step is made the first time it shows and kept from then on, so the first frame holds
    // only the first step. It appears once made, as if it had been there hidden all along: its
    // own handlers on appearing (the keyboard to its first field) run as they always did.
    component StepSlot: Item {
        id: slot
        required property bool shows
        required property Component step
        required property OnboardingController controller
        property Item made: null
        anchors.fill: parent
        visible: made !== null
        function make() {
            if (shows && !made) made = step.createObject(slot, { controller: slot.controller })
        }
        onShowsChanged: make()
        Component.onCompleted: make()
    }

    Item {
        anchors.fill: parent
        anchors.margins: 32

        StepSlot {
            controller: onboarding
            shows: onboarding.step === OnboardingController.Welcome
            step: Component { WelcomeStep { } }
        }
        StepSlot {
            controller: onboarding
            shows: onboarding.step === OnboardingController.SetPassword
            step: Component { PasswordStep { } }
        }
        StepSlot {
            controller: onboarding
            shows: onboarding.step === OnboardingController.ShowMnemonic
            step: Component { PhraseStep { } }
        }
        StepSlot {
            controller: onboarding
            shows: onboarding.step === OnboardingController.VerifyMnemonic
            step: Component { VerifyStep { } }
        }
        StepSlot {
            controller: onboarding
            shows: onboarding.step === OnboardingController.ImportPhrase
            step: Component { ImportStep { } }
        }
        StepSlot {
            controller: onboarding
            shows: onboarding.holdsWindow
            step: Component { SetUpElsewhereStep { } }
        }
    }
}
