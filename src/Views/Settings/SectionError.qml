import QtQuick
import Tarnwell

// A section's failure under its button (`control`), in red, in a line kept for it. Whenever a
// message appears or changes it asks the sheet for sight of it (`messageWanted`), which the
// sheet gives only while the button is out of sight; as the person types into the section it
// asks for sight of its line (`slotWanted`), so the message shows there without a scroll.
ErrorSlot {
    id: sectionError

    property Item control: null

    signal messageWanted(SectionError error)
    signal slotWanted(SectionError error)

    function bringIntoSight() {
        if (sectionError.message !== "")
            sectionError.messageWanted(sectionError)
    }
    function keepInSight() { sectionError.slotWanted(sectionError) }
    onMessageChanged: bringIntoSight()
}
