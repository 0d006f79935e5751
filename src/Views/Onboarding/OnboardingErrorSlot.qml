import QtQuick
import Tarnwell

// Where a step's error text stands (an ErrorSlot of the controller's errorMessage): a message
// that appears moves nothing, and by the `extra` of a longer one its step moves up so that the
// buttons below stay where they were.
ErrorSlot {
    id: slot

    required property OnboardingController controller

    name: "errorText"
    message: slot.controller.errorMessage
}
