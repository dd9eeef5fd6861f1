import QtQuick
import QtQuick.Controls
import Virel

// An outlined text field of the account page: an icon at its start, a label that sits in the
// field while it is empty and rises into the outline once it has focus or text, and a hint
// shown while it has focus and is empty. `hidden` shows "•" for every character.
Item {
    id: field
    property alias text: input.text
    property string label
    property string hint
    property string icon
    property bool hidden: false
    property color textColor: "white"
    property int inputHints: Qt.ImhNone
    // The colour behind the field: the risen label cuts the outline with it.
    property color backColor: AppThemeScope.theme ? AppThemeScope.theme.cardColor : "#181818"
    readonly property alias input: input
    signal edited(string text)
    signal accepted()

    readonly property color accent: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    readonly property bool raised: input.activeFocus || input.text.length > 0
    readonly property real textScale: AppThemeScope.theme ? AppThemeScope.theme.scale : 1

    implicitWidth: 320
    implicitHeight: Math.round(56 * Math.max(1, textScale))

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? field.accent : "#4d4d4d"
    }
    Icon {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: field.icon
        size: 22
        color: input.activeFocus ? field.accent : "#9e9e9e"
    }
    TextField {
        id: input
        objectName: field.objectName.length > 0 ? field.objectName + "Input" : ""
        Accessible.name: field.label
        Accessible.description: field.hint
        // The toolkit reads no name for a hidden field (a name bound to the text would tell
        // it); this one's name is its label, so it stays: the reader still hears a password
        // field, from the field's echo mode.
        Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
        anchors.left: lead.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        color: field.textColor
        echoMode: field.hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.inputHints
        placeholderText: input.activeFocus ? field.hint : ""
        placeholderTextColor: "#6e6e6e"
        selectionColor: field.accent
        selectedTextColor: "black"
        font.pixelSize: Math.round(16 * field.textScale)
        background: Item {}
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
    }
    Rectangle {
        visible: field.raised
        x: label.x - 4
        y: 0
        width: label.width + 8
        height: 2
        color: field.backColor
    }
    VText {
        id: label
        Accessible.ignored: true  // the field carries it as its name
        text: field.label
        color: input.activeFocus ? field.accent : "#9e9e9e"
        size: field.raised ? 12 : 16
        x: field.raised ? 12 : input.x
        y: field.raised ? -height / 2 : (field.height - height) / 2
        Behavior on y { NumberAnimation { duration: 120 } }
        Behavior on x { NumberAnimation { duration: 120 } }
    }
    MouseArea {
        // A click on the label or the icon puts the cursor into the field.
        anchors.fill: parent
        z: -1
        onClicked: input.forceActiveFocus()
    }
}
