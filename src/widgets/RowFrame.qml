import QtQuick

// The shared outer shape of the song rows: 8 px outer margin left and right, 2 above and
// below; a rounded area tinted with the accent at 10 % while highlighted (200 ms), a press
// feedback, and the tap action.
Item {
    id: frame
    property bool highlighted: false
    default property alias content: inner.data
    signal tapped()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property real tileRadius: theme ? theme.tileRadius : 8

    implicitHeight: 52 + 12 + 4

    Rectangle {
        id: area
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        radius: frame.tileRadius
        color: frame.highlighted ? Qt.rgba(frame.accent.r, frame.accent.g, frame.accent.b, 0.10) : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: tapArea.pressed ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }
        MouseArea {
            id: tapArea
            anchors.fill: parent
            onClicked: frame.tapped()
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 6
        }
    }
}
