import QtQuick
import QtQuick.Window
import Virel

// Placeholder root until the application root lands: the frameless window with its caption.
Window {
    id: window
    width: 1100
    height: 720
    visible: true
    color: "#121212"
    title: "Virel Music"
    flags: Qt.Window | Qt.FramelessWindowHint

    WindowTitleBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }
}
