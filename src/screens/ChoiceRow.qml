import QtQuick
import Virel

// A choice row of the settings cards: corners of 10, the accent at 15 % when selected, else
// white at 3 %; an icon (accent when selected, else white at 70 %), the text (accent and bold
// when selected) and a check-circle in the accent when selected.
Rectangle {
    id: row
    property bool selected: false
    property string icon
    property string text
    signal tapped()

    readonly property color accent: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    implicitHeight: 48
    // A radio button: Tab reaches it, Enter or Space chooses it.
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: row.tapped()
    Keys.onReturnPressed: row.tapped()
    Keys.onEnterPressed: row.tapped()
    Keys.onSpacePressed: row.tapped()
    radius: 10
    color: selected ? Qt.rgba(accent.r, accent.g, accent.b, 0.15) : Qt.rgba(1, 1, 1, 0.03)

    Icon {
        id: leading
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 20
        color: row.selected ? row.accent : Qt.rgba(1, 1, 1, 0.7)
    }
    VText {
        anchors.left: leading.right
        anchors.leftMargin: 12
        anchors.right: check.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        color: row.selected ? row.accent : "white"
        font.bold: row.selected
        size: 15
        elide: Text.ElideRight
    }
    Icon {
        id: check
        objectName: "check"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: row.selected
        name: "check_circle"
        size: 20
        color: row.accent
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapped()
    }
    ScreenFocusRing { target: row }
}
