import QtQuick

// The short message at the bottom of the page. Messages queue: each is shown for four
// seconds, then fades, and the next one follows, so two messages in quick succession are
// both read. Readers are told each message as it appears: an alert whose name becomes it.
Rectangle {
    id: snack
    property alias text: label.text
    property int duration: 4000
    property var pending: []
    readonly property bool showing: hideTimer.running || opacity > 0

    function show(message) {
        pending = pending.concat([message])
        if (!hideTimer.running && !fadeOut.running && opacity === 0)
            next()
    }
    function next() {
        if (pending.length === 0)
            return
        label.text = pending[0]
        pending = pending.slice(1)
        fadeOut.stop()
        snack.opacity = 0.01
        fadeIn.restart()
        hideTimer.restart()
    }

    width: Math.min(label.implicitWidth + 32, (parent ? parent.width : 600) - 32)
    height: label.implicitHeight + 28
    radius: 6
    color: "#323232"
    opacity: 0
    visible: opacity > 0
    z: 100
    Accessible.role: Accessible.AlertMessage
    Accessible.name: visible ? label.text : ""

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
        interval: snack.duration
        onTriggered: fadeOut.start()
    }
    NumberAnimation {
        id: fadeIn
        target: snack
        property: "opacity"
        from: 0.01
        to: 1
        duration: 150
    }
    NumberAnimation {
        id: fadeOut
        target: snack
        property: "opacity"
        to: 0
        duration: 150
        onFinished: snack.next()
    }
}
