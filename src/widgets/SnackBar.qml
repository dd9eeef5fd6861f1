import QtQuick

// The short message at the bottom of the page, dismissed after four seconds; a new message
// replaces the one shown.
Rectangle {
    id: snack
    property alias text: label.text

    function show(message) {
        label.text = message
        snack.opacity = 1
        hideTimer.restart()
    }

    width: Math.min(label.implicitWidth + 32, (parent ? parent.width : 600) - 32)
    height: label.implicitHeight + 28
    radius: 6
    color: "#323232"
    opacity: 0
    visible: opacity > 0
    z: 100
    Behavior on opacity { NumberAnimation { duration: 150 } }

    VText {
        id: label
        anchors.centerIn: parent
        width: parent.width - 32
        wrapMode: Text.Wrap
        size: 14
        color: "white"
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: snack.opacity = 0
    }
}
