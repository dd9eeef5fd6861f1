import QtQuick
import QtQuick.Controls

// A round icon button with a tooltip; readers hear the tooltip unless given a name.
Pressable {
    id: button
    property string icon
    property bool outlined: false
    property real iconSize: 22
    property color color: "white"
    property string tooltip
    signal clicked()

    accessibleName: tooltip
    pressedDown: area.pressed
    onActivated: button.clicked()

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16

    Rectangle {
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        radius: width / 2
        color: "white"
        opacity: area.pressed ? 0.12 : (area.containsMouse ? 0.06 : 0)
    }
    Icon {
        anchors.centerIn: parent
        name: button.icon
        outlined: button.outlined
        size: button.iconSize
        color: button.color
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTip.visible: tooltip.length > 0 && area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: tooltip
}
