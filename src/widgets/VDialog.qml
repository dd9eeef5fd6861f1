import QtQuick
import QtQuick.Controls
import Virel

// The program's dialog: dark grey (0xFF282828), a white title, a body, and the buttons on the
// right (cancel first, the confirming one last). Tapping outside closes it with no answer.
// Readers hear it as a dialog named by its title, and nothing behind it while it is open; the
// focus goes into it (to `initialFocus`
// when given) and back to where it was once it closes.
Popup {
    id: dialog
    property string title
    property Item initialFocus: null
    default property alias body: bodyColumn.data
    property alias buttons: buttonRow.data

    focus: true
    // The popup's own item is what readers meet (attached properties cannot reach it from here).
    Binding { target: dialog.contentItem ? dialog.contentItem.parent : null; property: "Accessible.name"; value: dialog.title }
    onOpened: if (initialFocus) initialFocus.forceActiveFocus()
    FocusReturn { popup: dialog }
    ReaderLayer { popup: dialog }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 380)
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 24
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    background: Rectangle { color: "#282828"; radius: 28 }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }

    contentItem: Column {
        spacing: 16
        VText {
            width: parent.width
            text: dialog.title
            size: 22
            wrapMode: Text.Wrap
        }
        Column {
            id: bodyColumn
            width: parent.width
            spacing: 8
        }
        Row {
            id: buttonRow
            anchors.right: parent.right
            spacing: 8
        }
    }
}
