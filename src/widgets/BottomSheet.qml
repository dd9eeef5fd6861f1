import QtQuick
import QtQuick.Controls
import Virel

// A modal sheet rising from the bottom edge, rounded on top; tapping outside, Escape or the
// back key close it. `maxHeight` bounds its height (its content scrolls beyond it).
// Readers hear it as a dialog named `title`, and nothing behind it while it is open; the focus
// goes into it and back once it closes.
Popup {
    id: sheet
    property string title
    property Item initialFocus: null
    property real maxHeight: parent ? parent.height * 9 / 16 : 400
    property real wantedHeight: implicitContentHeight + topPadding + bottomPadding
    // How far the sheet has slid down out of view (0 shown, 1 below the window's edge). The
    // transitions move this, not y, so that y stays bound to the window's height: an animation
    // of y itself would leave it where the last closing ended, below the window, and the next
    // opening would dim the window with the sheet out of sight.
    property real slid: 0

    focus: true
    // The popup's own item is what readers meet (attached properties cannot reach it from here).
    Binding { target: sheet.contentItem ? sheet.contentItem.parent : null; property: "Accessible.name"; value: sheet.title }
    onOpened: if (initialFocus) initialFocus.forceActiveFocus()
    FocusReturn { popup: sheet }
    ReaderLayer { popup: sheet }

    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 640) : 640
    height: Math.min(wantedHeight, maxHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height * (1 - slid) : 0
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
        NumberAnimation { property: "slid"; from: 1; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "slid"; from: 0; to: 1; duration: 200; easing.type: Easing.InCubic }
    }
}
