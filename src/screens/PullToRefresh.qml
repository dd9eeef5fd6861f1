import QtQuick
import Virel

// Pull-to-refresh for a vertical Flickable: an accent ring that grows in while the list is
// pulled down past its top, and `refresh` when it is let go far enough.
Item {
    id: pull
    property Flickable target
    property real threshold: 72
    signal refresh()

    readonly property real pulled: target ? Math.max(0, -target.verticalOvershoot) : 0
    anchors.horizontalCenter: parent.horizontalCenter
    y: Math.min(pulled, threshold) - height
    width: 40
    height: 40
    visible: pulled > 0
    z: 10

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#2a2a2a"
        ProgressRing {
            anchors.centerIn: parent
            size: 24
            stroke: 2.5
            color: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
            opacity: Math.min(1, pull.pulled / pull.threshold)
        }
    }
    Connections {
        target: pull.target
        function onDragEnded() {
            if (pull.pulled >= pull.threshold) pull.refresh()
        }
    }
}
