import QtQuick

// A lasting notice at the top of the window: what the user must know, with a button that closes
// it. Its text and close button are named after the banner ("<name>Text", "<name>Close").
Rectangle {
    id: banner
    property string text
    signal dismissed()

    visible: text !== ""
    height: label.implicitHeight + 24
    radius: 6
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    VText {
        id: label
        objectName: banner.objectName + "Text"
        anchors.left: parent.left
        anchors.right: close.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: banner.text
        wrapMode: Text.Wrap
        size: 14
        color: "white"
    }
    IconButton {
        id: close
        objectName: banner.objectName + "Close"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        icon: "close"
        tooltip: L.of("close")
        onClicked: banner.dismissed()
    }
}
