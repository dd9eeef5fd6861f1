pragma Singleton
import QtQuick

// Hands the one theme controller to every view. The root sets `theme` once at start;
// views bind to AppThemeScope.theme.<field> and follow every change.
QtObject {
    property var theme: null
}
