import QtQuick
import Virel

// The window's own 44-px caption: name on the left, minimise / maximise-restore / close on
// the right, a drag surface underneath that moves the window and maximises on double click.
Rectangle {
    id: bar
    readonly property var theme: AppThemeScope.theme
    readonly property bool amoled: theme ? theme.backgroundStyle === 1 : false
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property alias maximized: controller.maximized

    height: 44
    color: amoled ? "#101010" : "#181818"
    Behavior on color { ColorAnimation { duration: 200 } }

    // Hands a press on one of the window's resize grips to the host (`edges`: Qt.*Edge flags).
    function startResize(edges) { controller.startResize(edges) }

    WindowTitleBarController { id: controller }
    Component.onCompleted: controller.refreshState()

    MouseArea {
        id: dragSurface
        anchors.fill: parent
        property point pressAt
        property bool dragging: false
        onPressed: (mouse) => { pressAt = Qt.point(mouse.x, mouse.y); dragging = false }
        onPositionChanged: (mouse) => {
            if (!dragging && pressed && (Math.abs(mouse.x - pressAt.x) > 2 || Math.abs(mouse.y - pressAt.y) > 2)) {
                dragging = true
                controller.startDrag()
            }
        }
        onDoubleClicked: controller.maximize()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Icon {
            name: "music_note"
            size: 18
            color: bar.accent
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "VIREL MUSIC"
            color: "#ffffff"
            font.pixelSize: 13
            font.weight: Font.Bold
            font.letterSpacing: 0.5
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        WinButton {
            objectName: "minimizeButton"
            icon: "remove"
            iconSize: 16
            hoverColor: bar.color
            accessibleName: L.of("a11y_minimize")
            onActivated: controller.minimize()
        }
        WinButton {
            objectName: "maximizeButton"
            icon: bar.maximized ? "filter_none" : "crop_square"
            iconSize: bar.maximized ? 16 : 14
            hoverColor: bar.color
            accessibleName: bar.maximized ? L.of("a11y_restore") : L.of("a11y_maximize")
            onActivated: controller.maximize()
        }
        WinButton {
            objectName: "closeButton"
            icon: "close"
            iconSize: 16
            hoverColor: "#e81123"
            accessibleName: L.of("close")
            onActivated: controller.close()
        }
    }
}
