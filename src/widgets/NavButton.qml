import QtQuick
import Virel

// One tab button of the navigation bar: a glowing pill under the icon when selected, the
// filled icon and a semi-bold label when selected, outlined and grey otherwise.
Pressable {
    id: button
    property string icon
    property string activeIcon
    property string label
    property bool selected: false
    property var navTheme: ({})
    signal tapped()

    accessibleName: label
    pressedDown: tapArea.pressed
    Accessible.role: Accessible.PageTab
    Accessible.selectable: true
    Accessible.selected: selected
    // Inside the bar, which clips its rounded ends.
    focusRing.outset: -4
    focusRing.cornerRadius: 24
    onActivated: button.tapped()

    height: 64

    readonly property real pillHeight: 4
    // 92 % of the way from the centred position to touching the bottom edge.
    readonly property real pillY: (height - pillHeight) / 2 + 0.92 * ((height - pillHeight) - (height - pillHeight) / 2)

    Item {
        id: pillArea
        anchors.horizontalCenter: parent.horizontalCenter
        y: button.pillY
        width: button.selected ? 44 : 0
        height: button.pillHeight
        Behavior on width { NumberAnimation { duration: 340; easing.type: Easing.OutCubic } }
        Behavior on y { NumberAnimation { duration: 340; easing.type: Easing.OutCubic } }

        RoundedGlow {
            anchors.fill: pill
            anchors.margins: -margin
            shapeSize: Qt.size(pill.width, pill.height)
            visible: pillArea.width > 0
            glowRadius: Math.min(button.navTheme.glowBlur || 22, 14) / 2
            spread: 0.1
            color: button.navTheme.glow || "#66c084fc"
            cornerRadius: 2 + glowRadius
        }
        Rectangle {
            id: pill
            anchors.fill: parent
            radius: 99 > height / 2 ? height / 2 : 99
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: button.navTheme.indicator || "#8a5cf6" }
                GradientStop { position: 1.0; color: button.navTheme.glow || "#66c084fc" }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 3
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.selected ? button.activeIcon : button.icon
            outlined: !button.selected
            size: 24
            color: button.selected ? (button.navTheme.activeIcon || "white") : (button.navTheme.inactiveIcon || "#9e9e9e")
        }
        VText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.label
            size: 11
            font.weight: button.selected ? Font.DemiBold : Font.Normal
            color: button.selected ? (button.navTheme.activeLabel || "white") : (button.navTheme.inactiveLabel || "#9e9e9e")
        }
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
