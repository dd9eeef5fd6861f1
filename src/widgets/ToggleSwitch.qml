import QtQuick
import Virel

// An on/off switch drawn in the accent colour when on (the knob slides; the row around it
// takes the taps). From the keyboard or a reader it asks `toggled` with the new state.
Pressable {
    id: toggle
    property bool on: false
    property color accent: "#1db954"
    signal toggled(bool on)

    width: 46
    height: 26
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.onToggleAction: toggle.toggled(!toggle.on)
    onActivated: toggle.toggled(!toggle.on)

    Rectangle {
        anchors.fill: parent
        radius: 13
        color: toggle.on ? toggle.accent : Qt.rgba(1, 1, 1, 0.24)
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    Rectangle {
        width: 20
        height: 20
        radius: 10
        y: 3
        x: toggle.on ? parent.width - width - 3 : 3
        color: "white"
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
}
