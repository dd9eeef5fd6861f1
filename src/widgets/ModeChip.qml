import QtQuick
import Virel

// One part of the search screen's mode bar: filled with the accent and labelled in its
// contrast colour while selected, transparent with a grey label otherwise; both colours move
// over 180 ms. The online-music part carries its mark before the label.
Pressable {
    id: chip
    property string text
    property bool selected: false
    property bool withLogo: false
    signal tapped()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property color labelColor: selected ? (theme ? theme.accentContrastColor : "black") : "#9e9e9e"

    accessibleName: text
    pressedDown: tapArea.pressed
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: selected
    focusRing.cornerRadius: height / 2
    onActivated: chip.tapped()

    implicitHeight: 40

    Rectangle {
        id: fill
        anchors.fill: parent
        radius: height / 2
        color: chip.selected ? chip.accent : "transparent"
        Behavior on color { ColorAnimation { duration: 180 } }
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        width: Math.min(implicitWidth, chip.width - 12)
        YtMusicLogo {
            id: logo
            objectName: "ytMusicLogo"
            visible: chip.withLogo
            anchors.verticalCenter: parent.verticalCenter
            color: chip.selected ? label.color : "#ff5252"
            cutoutColor: fill.color
        }
        VText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, chip.width - 12 - (chip.withLogo ? logo.width + 6 : 0))
            text: chip.text
            color: chip.labelColor
            size: 14
            font.weight: chip.selected ? Font.DemiBold : Font.Medium
            elide: Text.ElideRight
            Behavior on color { ColorAnimation { duration: 180 } }
        }
    }
    MouseArea {
        id: tapArea
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
}
