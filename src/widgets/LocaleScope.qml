pragma Singleton
import QtQuick

// Hands the one language controller to every view; the root sets `controller` at start.
QtObject {
    property var controller: null
}
