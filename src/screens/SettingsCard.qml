import QtQuick
import Virel

// The settings page's card frame: the card colour of the background style, a 1-px outline of
// white at 10 %, corners of 12 (not the user's radius), 16 inside; a header row with an icon
// of 20 in the accent colour and the title in white, semi-bold; the content below it.
Rectangle {
    id: card
    property string icon
    property bool iconOutlined: false
    property string title
    default property alias content: body.data

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: theme ? theme.cardColor : "#181818"
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.10)

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 14

        Row {
            spacing: 10
            visible: card.title.length > 0
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: card.icon
                outlined: card.iconOutlined
                size: 20
                color: card.accent
            }
            VText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                size: 15
                font.weight: Font.DemiBold
            }
        }
        Column {
            id: body
            width: parent.width
            spacing: 10
        }
    }
}
