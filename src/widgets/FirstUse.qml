import QtQuick

// Builds what it holds the first time it is wanted (a tab first shown, a sheet first opened)
// and keeps it from then on: what is not on screen costs neither start time nor memory until
// it is needed.
Loader {
    property bool wanted: false
    active: false
    onWantedChanged: if (wanted) active = true
    Component.onCompleted: if (wanted) active = true

    // What it holds, built now if it was not yet.
    function get() {
        active = true
        return item
    }
}
