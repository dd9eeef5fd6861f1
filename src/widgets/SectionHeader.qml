import QtQuick

// The small header above a group of cards: an accent bar and the section's name in capitals.
Row {
    id: header
    property string textKey
    spacing: 8
    Accessible.role: Accessible.Heading
    Accessible.name: L.of(header.textKey)

    Rectangle {
        width: 3
        height: 14
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    }
    VText {
        anchors.verticalCenter: parent.verticalCenter
        text: L.of(header.textKey)
        color: "#9e9e9e"
        size: 12
        font.weight: Font.DemiBold
        font.letterSpacing: 1.5
    }
}
