import QtQuick

// A flat button: an optional icon and a label in one colour, a light press feedback.
Pressable {
    id: button
    property string text
    property string icon
    property color color: "white"
    signal clicked()

    accessibleName: text
    pressedDown: area.pressed
    focusRing.cornerRadius: height / 2
    onActivated: button.clicked()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 40
    opacity: enabled ? 1 : 0.38

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.color
        opacity: area.pressed ? 0.12 : (area.containsMouse ? 0.06 : 0)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon {
            visible: button.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 18
            color: button.color
        }
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.color
            size: 14
            font.weight: Font.Medium
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
