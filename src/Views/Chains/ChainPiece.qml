import QtQuick

// One piece of a chain screen's frame (the overview, the send form, the confirmation): made
// anew each time it is shown, gone while it is not. A Repeater rather than a Loader: the
// pieces are bound components of the chain screen's file, which Qt 6.4's Loader refuses to
// make. The piece takes the host's width.
Column {
    id: host

    property bool shown: false
    property Component piece

    visible: shown

    Repeater {
        model: host.shown ? 1 : 0
        delegate: host.piece
    }
}
