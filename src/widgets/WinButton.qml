import QtQuick

// One caption button: 46 x 44, the icon centred; filled with the hover colour and a white
// icon while hovered, otherwise transparent with the icon at 70 % white.
Pressable {
    id: button
    property string icon
    property real iconSize: 16
    property color hoverColor

    pressedDown: area.pressed
    focusRing.outset: -2
    focusRing.cornerRadius: 0

    width: 46
    height: 44

    Rectangle {
        anchors.fill: parent
        color: area.containsMouse ? button.hoverColor : "transparent"
    }

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: area.containsMouse ? "#ffffff" : Qt.rgba(1, 1, 1, 0.7)
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
