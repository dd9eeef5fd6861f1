import QtQuick
import Virel

// A tile of the settings page's library section: corners of 10, the card colour, the 10 %
// white outline, 14 inside; an accent icon, a small grey label above the value in white, and
// optionally a trailing icon (a progress ring while busy) or an on/off switch, and a tap action.
Rectangle {
    id: tile
    property string icon
    property string label
    property string value
    property string trailingIcon
    property bool tappable: false
    property bool busy: false
    // Shows a switch at the end, on when `checked` (the tap action toggles it).
    property bool switchable: false
    property bool checked: false
    signal tapped()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    implicitHeight: Math.max(texts.implicitHeight, 24) + 28
    // A tappable tile is a button (a switch when it carries one); otherwise its text is read.
    activeFocusOnTab: tappable
    Accessible.role: switchable ? Accessible.CheckBox : tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label + ", " + value
    Accessible.checkable: switchable
    Accessible.checked: checked
    Accessible.onPressAction: if (tappable) tile.tapped()
    Accessible.onToggleAction: if (tappable) tile.tapped()
    Keys.onReturnPressed: if (tappable) tile.tapped()
    Keys.onEnterPressed: if (tappable) tile.tapped()
    Keys.onSpacePressed: if (tappable) tile.tapped()
    radius: 10
    color: theme ? theme.cardColor : "#181818"
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.10)

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "white"
        opacity: area.pressed ? 0.08 : 0
    }
    Icon {
        id: leading
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: tile.icon
        size: 24
        color: tile.accent
    }
    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.right: trailing.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        VText {
            width: parent.width
            text: tile.label
            color: "#9e9e9e"
            size: 12
        }
        VText {
            objectName: "tileValue"
            width: parent.width
            text: tile.value
            size: 15
            elide: Text.ElideMiddle
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: tile.switchable ? 46 : (tile.trailingIcon.length > 0 ? 22 : 0)
        height: 22
        ToggleSwitch {
            objectName: "tileSwitch"
            Accessible.ignored: true  // the tile is the check box (and the Tab stop)
            activeFocusOnTab: false
            onToggled: if (tile.tappable) tile.tapped()
            anchors.centerIn: parent
            visible: tile.switchable
            on: tile.checked
            accent: tile.accent
        }
        Icon {
            anchors.centerIn: parent
            visible: !tile.busy && !tile.switchable && tile.trailingIcon.length > 0
            name: tile.trailingIcon
            size: 20
            color: tile.accent
        }
        ProgressRing {
            objectName: "tileRing"
            anchors.centerIn: parent
            visible: tile.busy
            size: 18
            stroke: 2
            color: tile.accent
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: tile.tappable
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: tile.tapped()
    }
    ScreenFocusRing { target: tile }
}
