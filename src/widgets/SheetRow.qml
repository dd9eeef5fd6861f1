import QtQuick

// A row of a sheet's list: a leading icon, a title and an optional second line.
Pressable {
    id: row
    property string icon
    property color iconColor: Qt.rgba(1, 1, 1, 0.7)
    property string title
    property string subtitle
    signal clicked()

    accessibleName: subtitle.length > 0 ? title + ", " + subtitle : title
    pressedDown: area.pressed
    focusRing.outset: -2
    focusRing.cornerRadius: 4
    onActivated: row.clicked()

    implicitHeight: subtitle.length > 0 ? 64 : 56

    Rectangle {
        anchors.fill: parent
        color: "white"
        opacity: area.pressed ? 0.1 : (area.containsMouse ? 0.04 : 0)
    }
    Icon {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 24
        color: row.iconColor
    }
    Column {
        anchors.left: leading.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        VText {
            width: parent.width
            text: row.title
            size: 16
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VText {
            visible: row.subtitle.length > 0
            width: parent.width
            text: row.subtitle
            color: "#9e9e9e"
            size: 14
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
