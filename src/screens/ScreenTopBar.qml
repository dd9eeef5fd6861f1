import QtQuick
import Virel

// The 56-px bar at the top of a screen, on the page colour (the screen's or the window's
// behind it: the bar fills nothing itself): an optional back arrow, the title, and the actions
// given as children on the right.
Item {
    id: bar
    property string title
    property color titleColor: "white"
    property real letterSpacing: 0
    property bool backButton: false
    default property alias actions: actionRow.data
    signal back()

    height: 56

    IconButton {
        id: backArrow
        objectName: "backButton"
        Accessible.name: L.of("a11y_screen_back")
        visible: bar.backButton
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        icon: "arrow_back"
        iconSize: 24
        onClicked: bar.back()
    }
    VText {
        objectName: "screenTitle"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        anchors.left: bar.backButton ? backArrow.right : parent.left
        anchors.leftMargin: bar.backButton ? 8 : 16
        anchors.right: actionRow.left
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        color: bar.titleColor
        size: 20
        font.bold: true
        font.letterSpacing: bar.letterSpacing
        elide: Text.ElideRight
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }
}
