import QtQuick

// The look every view follows: the theme controller's values, with its colours moving to each
// new value over 200 ms, so that a new accent or background style restyles the whole window
// smoothly and at once. The text scale is the item's own `scale` (the item is never shown).
Item {
    id: look
    property var source: null
    visible: false

    property color accentColor: source ? source.accentColor : "#1db954"
    property color pageColor: source ? source.pageColor : "#121212"
    property color cardColor: source ? source.cardColor : "#181818"
    property color accentContrastColor: source ? source.accentContrastColor : "black"
    Behavior on accentColor { ColorAnimation { duration: 200 } }
    Behavior on pageColor { ColorAnimation { duration: 200 } }
    Behavior on cardColor { ColorAnimation { duration: 200 } }
    Behavior on accentContrastColor { ColorAnimation { duration: 200 } }

    scale: source ? source.scale : 1
    readonly property bool showArtwork: source ? source.showArtwork : true
    readonly property int backgroundStyle: source ? source.backgroundStyle : 0
    readonly property real tileRadius: source ? source.tileRadius : 8
    readonly property bool hasBackgroundGradient: source ? source.hasBackgroundGradient : false
    readonly property var backgroundGradientStops: source ? source.backgroundGradientStops : []
    readonly property var navTheme: source ? source.navTheme : ({})
}
