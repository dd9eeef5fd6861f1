import QtQuick
import QtQuick.Controls

// Asks for a name: one field, focused at once, hint "Playlist name" unless given; the confirming
// button (or Enter, unless switched off) answers the text, Cancel or tapping outside answers
// nothing.
VDialog {
    id: dialog
    property string initialText
    property string confirmText
    property string hint: L.of("playlist_name_hint")
    property bool submitOnEnter: true
    signal submitted(string text)
    signal cancelled()

    readonly property color accent: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    property color confirmColor: accent
    property bool answered: false
    function submit(value) {
        dialog.answered = true
        dialog.close()
        dialog.submitted(value)
    }

    onAboutToShow: {
        answered = false
        field.text = initialText
    }
    onOpened: field.forceActiveFocus()
    onClosed: if (!answered) cancelled()

    TextField {
        id: field
        objectName: "nameField"
        // Read by its hint ("Playlist name"), as a name, not only as the field's placeholder.
        Accessible.name: dialog.hint
        width: parent.width
        color: "white"
        placeholderText: dialog.hint
        placeholderTextColor: "#9e9e9e"
        selectionColor: dialog.accent
        font.pixelSize: Math.round(16 * (AppThemeScope.theme ? AppThemeScope.theme.scale : 1))
        leftPadding: 0
        background: Rectangle {
            color: "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: field.activeFocus ? 2 : 1
                color: field.activeFocus ? dialog.accent : "#9e9e9e"
            }
        }
        onAccepted: if (dialog.submitOnEnter) dialog.submit(text)
    }
    buttons: [
        TextButton {
            objectName: "cancelButton"
            text: L.of("cancel")
            onClicked: dialog.close()
        },
        TextButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            color: dialog.confirmColor
            onClicked: dialog.submit(field.text)
        }
    ]
}
