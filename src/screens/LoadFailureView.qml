import QtQuick
import Virel

// A load that failed: the cloud-off icon, a grey centred text and a Refresh button.
Column {
    id: view
    property string text
    signal refresh()

    readonly property var theme: AppThemeScope.theme
    width: parent ? parent.width - 64 : 300
    spacing: 0

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "cloud_off"
        size: 56
        color: "#9e9e9e"
    }
    Item { width: 1; height: 16 }
    VText {
        objectName: "failureText"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: view.text
        color: "#9e9e9e"
        size: 14
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 16 }
    FilledButton {
        objectName: "refreshButton"
        anchors.horizontalCenter: parent.horizontalCenter
        icon: "refresh"
        text: L.of("refresh")
        contentColor: view.theme ? view.theme.accentContrastColor : "black"
        onClicked: view.refresh()
    }
}
