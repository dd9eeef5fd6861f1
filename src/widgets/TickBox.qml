import QtQuick

// A tick box: an accent square with a black tick when on, a grey outline when off.
Pressable {
    id: box
    property bool checked: false
    property color accent: "#1db954"
    signal toggled(bool on)

    width: 18
    height: 18
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: box.toggled(!box.checked)
    focusRing.cornerRadius: 2
    onActivated: box.toggled(!box.checked)

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: box.checked ? box.accent : "transparent"
        border.width: box.checked ? 0 : 2
        border.color: "#9e9e9e"
    }
    Icon {
        anchors.centerIn: parent
        visible: box.checked
        name: "check"
        size: 16
        color: "black"
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -12
        onClicked: box.toggled(!box.checked)
    }
}
