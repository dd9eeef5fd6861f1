import QtQuick
import QtQuick.Controls

// A modal sheet rising from the bottom edge, rounded on top; tapping outside, Escape or the
// back key close it. `maxHeight` bounds its height (its content scrolls beyond it).
Popup {
    id: sheet
    property real maxHeight: parent ? parent.height * 9 / 16 : 400
    property real wantedHeight: implicitContentHeight + topPadding + bottomPadding

    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 640) : 640
    height: Math.min(wantedHeight, maxHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 0
    topPadding: 16
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    background: Rectangle {
        color: "#1f1f1f"
        radius: 28
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            color: parent.color
        }
    }
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }
}
