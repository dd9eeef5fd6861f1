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

    scale: source ? source.appliedScale : 1
    readonly property bool showArtwork: source ? source.showArtwork : true
    readonly property int backgroundStyle: source ? source.backgroundStyle : 0
    readonly property real tileRadius: source ? source.tileRadius : 8
    readonly property bool hasBackgroundGradient: source ? source.hasBackgroundGradient : false
    // The gradient style's three stops, their colours animated (from the page colour when the
    // style is chosen).
    readonly property var backgroundGradientStops: hasBackgroundGradient ? [
        { position: gradient.position(0, 0.0), color: gradient.first },
        { position: gradient.position(1, 0.45), color: gradient.second },
        { position: gradient.position(2, 1.0), color: gradient.third }
    ] : []
    // The navigation bar's values, its colours animated like the others.
    readonly property var navTheme: ({
        barColor: nav.barColor, barBorder: nav.barBorder, indicator: nav.indicator, glow: nav.glow,
        inactiveIcon: nav.inactiveIcon, inactiveLabel: nav.inactiveLabel, activeIcon: nav.activeIcon,
        activeLabel: nav.activeLabel, searchFill: nav.searchFill, searchHint: nav.searchHint,
        searchText: nav.searchText, searchIcon: nav.searchIcon,
        barRadius: nav.given.barRadius, glowBlur: nav.given.glowBlur
    })

    Item {
        id: gradient
        readonly property var given: look.source ? look.source.backgroundGradientStops : []
        function position(index, otherwise) { return given.length > index ? given[index].position : otherwise }
        property color first: given.length > 0 ? given[0].color : look.pageColor
        property color second: given.length > 1 ? given[1].color : look.pageColor
        property color third: given.length > 2 ? given[2].color : look.pageColor
        Behavior on first { ColorAnimation { duration: 200 } }
        Behavior on second { ColorAnimation { duration: 200 } }
        Behavior on third { ColorAnimation { duration: 200 } }
    }

    Item {
        id: nav
        readonly property var given: look.source ? look.source.navTheme : ({})
        property color barColor: given.barColor || "black"
        property color barBorder: given.barBorder || "#33ffffff"
        property color indicator: given.indicator || "#8a5cf6"
        property color glow: given.glow || "#66c084fc"
        property color inactiveIcon: given.inactiveIcon || "#9e9e9e"
        property color inactiveLabel: given.inactiveLabel || "#9e9e9e"
        property color activeIcon: given.activeIcon || "white"
        property color activeLabel: given.activeLabel || "white"
        property color searchFill: given.searchFill || "#241b38"
        property color searchHint: given.searchHint || "#b9afce"
        property color searchText: given.searchText || "white"
        property color searchIcon: given.searchIcon || "#c39bff"
        Behavior on barColor { ColorAnimation { duration: 200 } }
        Behavior on barBorder { ColorAnimation { duration: 200 } }
        Behavior on indicator { ColorAnimation { duration: 200 } }
        Behavior on glow { ColorAnimation { duration: 200 } }
        Behavior on inactiveIcon { ColorAnimation { duration: 200 } }
        Behavior on inactiveLabel { ColorAnimation { duration: 200 } }
        Behavior on activeIcon { ColorAnimation { duration: 200 } }
        Behavior on activeLabel { ColorAnimation { duration: 200 } }
        Behavior on searchFill { ColorAnimation { duration: 200 } }
        Behavior on searchHint { ColorAnimation { duration: 200 } }
        Behavior on searchText { ColorAnimation { duration: 200 } }
        Behavior on searchIcon { ColorAnimation { duration: 200 } }
    }
}
