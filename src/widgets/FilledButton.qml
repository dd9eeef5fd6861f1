import QtQuick

// A button filled with the accent colour and black content: an icon (or a progress ring
// while `busy`) and a label. Used for raised buttons and the extended floating buttons.
Pressable {
    id: button
    property string text
    property string icon
    property bool busy: false
    property color contentColor: "black"
    property bool floating: false
    signal clicked()

    property alias radius: fill.radius
    property alias color: fill.color

    readonly property var theme: AppThemeScope.theme
    implicitWidth: row.implicitWidth + (floating ? 40 : 48)
    implicitHeight: floating ? 56 : 40
    opacity: enabled ? 1 : 0.5
    accessibleName: text
    pressedDown: area.pressed
    focusRing.cornerRadius: button.radius
    onActivated: button.clicked()

    Rectangle {
        id: fill
        anchors.fill: parent
        radius: button.floating ? 16 : height / 2
        color: button.theme ? button.theme.accentColor : "#1db954"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: area.pressed ? 0.12 : 0
        }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon {
            visible: !button.busy && button.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: button.floating ? 24 : 18
            color: button.contentColor
        }
        ProgressRing {
            visible: button.busy
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            stroke: 2
            color: button.contentColor
        }
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.contentColor
            size: 14
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
