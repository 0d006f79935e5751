import QtQuick
import Tarnwell

// A section's failure under its button, in red, in a line kept for it. Whenever a message
// appears or changes it asks the sheet to scroll it into sight.
ErrorSlot {
    id: sectionError

    signal sightWanted(Item item)

    function bringIntoSight() {
        if (sectionError.message !== "")
            sectionError.sightWanted(sectionError)
    }
    onMessageChanged: bringIntoSight()
}
