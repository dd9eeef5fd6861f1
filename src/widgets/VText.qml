import QtQuick

// Page text: `size` in logical pixels times the UI scale (the caption's text does not scale,
// icons and spacing never do).
Text {
    property real size: 14
    font.pixelSize: Math.max(1, Math.round(size * (AppThemeScope.theme ? AppThemeScope.theme.scale : 1)))
    color: "white"
}
