import QtQuick
import Virel

// The centred message of an empty list: a grey icon, a heading, a grey line and an optional
// accent button, inside 32 px of margin.
Column {
    id: view
    property string icon: "music_off"
    property real iconSize: 64
    property string title
    property string text
    property string buttonText
    signal buttonClicked()

    width: parent ? parent.width - 64 : 300
    spacing: 0

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: view.icon
        size: view.iconSize
        color: "#9e9e9e"
    }
    Item { width: 1; height: 16 }
    VText {
        visible: view.title.length > 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: view.title
        size: 18
        font.bold: true
        wrapMode: Text.Wrap
    }
    Item { visible: view.title.length > 0; width: 1; height: 8 }
    VText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: view.text
        color: "#9e9e9e"
        size: 14
        wrapMode: Text.Wrap
    }
    Item { visible: view.buttonText.length > 0; width: 1; height: 16 }
    FilledButton {
        objectName: "emptyViewButton"
        Accessible.name: view.buttonText
        visible: view.buttonText.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        icon: "add"
        text: view.buttonText
        onClicked: view.buttonClicked()
    }
}
