pragma Singleton
import QtQuick

// Hands the one look to every view: the root sets `theme` once at start (the theme
// controller's values with animated colours, AnimatedTheme); views bind to
// AppThemeScope.theme.<field> and follow every change.
QtObject {
    property var theme: null
}
