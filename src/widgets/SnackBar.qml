import QtQuick

// A short message at the bottom of the screen that hides itself after four seconds.
Rectangle {
    id: snack
    property string text
    function show(message) {
        snack.text = message
        snack.shown = true
        hideTimer.restart()
    }
    property bool shown: false

    objectName: "snackBar"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(parent.width - 32, Math.max(280, label.implicitWidth + 32))
    height: label.implicitHeight + 28
    radius: 4
    color: "#323232"
    z: 100
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    VText {
        id: label
        objectName: "snackText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        text: snack.text
        wrapMode: Text.Wrap
        size: 14
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: snack.shown = false
    }
}
