import QtQuick

// The root of every screen a Sheet loads. The screen asks to close with dismissRequested();
// while its escapeCloses is false (bound to its controller's), Escape leaves the sheet open.
Item {
    property bool escapeCloses: true

    signal dismissRequested()
}
