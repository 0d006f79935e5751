import QtQuick

// The root view: shows exactly one screen, chosen by the central state's phase.
Item {
    id: root
    objectName: "contentView"
}
