import QtQuick
import Virel

// The community chat's card: its own blue (0xFF5865F2), corners of 12, a white outline at
// 24 % and a shadow of the blue at 35 %, 6 px down, blur 18; fixed texts in both languages.
Item {
    id: card
    signal tapped()
    implicitHeight: box.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: "Discord Sunucumuza Katıl"
    Accessible.description: "Güncellemeler ve topluluk için tıkla"
    Accessible.onPressAction: card.tapped()
    Keys.onReturnPressed: card.tapped()
    Keys.onEnterPressed: card.tapped()
    Keys.onSpacePressed: card.tapped()

    RoundedShadow {
        anchors.fill: box
        anchors.margins: -margin
        cornerRadius: box.radius
        verticalOffset: 6
        radius: 18
        samples: 37
        color: Qt.rgba(0x58 / 255, 0x65 / 255, 0xf2 / 255, 0.35)
    }
    Rectangle {
        id: box
        width: parent.width
        implicitHeight: Math.max(texts.implicitHeight, 28) + 32
        height: implicitHeight
        radius: 12
        color: "#5865f2"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.24)

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: area.pressed ? 0.12 : 0
        }
        Icon {
            id: bubble
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "chat_bubble"
            size: 28
            color: "white"
        }
        Column {
            id: texts
            anchors.left: bubble.right
            anchors.leftMargin: 14
            anchors.right: openIcon.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            VText {
                width: parent.width
                text: "Discord Sunucumuza Katıl"
                font.bold: true
                size: 16
                elide: Text.ElideRight
            }
            VText {
                width: parent.width
                text: "Güncellemeler ve topluluk için tıkla"
                color: Qt.rgba(1, 1, 1, 0.7)
                size: 13
                elide: Text.ElideRight
            }
        }
        Icon {
            id: openIcon
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "open_in_new"
            size: 20
            color: "white"
        }
        MouseArea {
            id: area
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.tapped()
        }
        ScreenFocusRing { target: card }
    }
}
