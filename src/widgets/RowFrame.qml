import QtQuick
import Virel

// The shared outer shape of the song rows: 8 px outer margin left and right, 2 above and
// below; a rounded area tinted with the accent at 10 % while highlighted (200 ms), a press
// feedback, and the tap action. Readers hear a list item named `accessibleName`; Enter or
// Space plays it, the Menu key or Shift+F10 asks for its menu. In a list the list is the Tab
// stop and its current row holds the focus; elsewhere the row is a stop of its own.
Item {
    id: frame
    property bool highlighted: false
    property string accessibleName
    default property alias content: inner.data
    readonly property bool inList: ListView.view !== null
    signal tapped()
    signal menuRequested()

    focus: ListView.isCurrentItem
    activeFocusOnTab: !inList
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.selectable: inList
    Accessible.selected: ListView.isCurrentItem
    Accessible.onPressAction: frame.tapped()
    Keys.onShortcutOverride: (event) => event.accepted = KeyLogic.isActivation(event.key, event.modifiers)
                                                        || KeyLogic.isMenu(event.key, event.modifiers)
    Keys.onPressed: (event) => {
        if (KeyLogic.isActivation(event.key, event.modifiers)) {
            event.accepted = true
            frame.tapped()
        } else if (KeyLogic.isMenu(event.key, event.modifiers)) {
            event.accepted = true
            frame.menuRequested()
        }
    }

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
        FocusRing {
            target: frame
            cornerRadius: frame.tileRadius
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
