import QtQuick

// A plain page for a tab whose screen is not there yet.
AppBackground {
    id: page
    property string title
    VText {
        anchors.centerIn: parent
        text: page.title
        color: "#9e9e9e"
        size: 20
    }
}
