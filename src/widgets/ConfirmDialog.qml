import QtQuick

// A yes/no question: Cancel (white) answers no, the red confirming button answers yes;
// closing it any other way answers nothing.
VDialog {
    id: dialog
    property string text
    property string confirmText
    property color confirmColor: "#f44336"
    signal answered(bool yes)

    initialFocus: cancelButton

    VText {
        width: parent.width
        text: dialog.text
        color: "#9e9e9e"
        size: 14
        wrapMode: Text.Wrap
    }
    buttons: [
        TextButton {
            id: cancelButton
            objectName: "cancelButton"
            text: L.of("cancel")
            onClicked: { dialog.close(); dialog.answered(false) }
        },
        TextButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            color: dialog.confirmColor
            onClicked: { dialog.close(); dialog.answered(true) }
        }
    ]
}
