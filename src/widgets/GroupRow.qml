import QtQuick
import QtQuick.Layouts
import Virel

// The row of an artist, a genre or a folder: a picture (an album's cover, or an icon), its
// name and what it holds; a folder also has its Play button. A tap opens it.
RowFrame {
    id: groupRow
    property string name
    property string detail
    property string cover              // a song's path whose picture stands for the row
    property string icon               // shown instead of a cover when there is none
    property bool playable: false
    signal playRequested()

    accessibleName: L.of("a11y_group_row", { name: groupRow.name, count: groupRow.detail })

    RowLayout {
        anchors.fill: parent
        spacing: 12
        Item {
            Layout.preferredWidth: 52
            Layout.preferredHeight: 52
            Artwork {
                visible: groupRow.cover.length > 0
                source: groupRow.cover
                size: 52
                radius: groupRow.icon === "person" ? 26 : groupRow.tileRadius
            }
            Rectangle {
                visible: groupRow.cover.length === 0
                anchors.fill: parent
                radius: groupRow.tileRadius
                color: "#282828"
                Icon { anchors.centerIn: parent; name: groupRow.icon; size: 26; color: groupRow.accent }
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            VText {
                width: parent.width
                text: groupRow.name
                size: 15
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            VText {
                width: parent.width
                text: groupRow.detail
                size: 13
                color: "#9e9e9e"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        IconButton {
            objectName: "playFolderButton"
            visible: groupRow.playable
            icon: "play_circle"
            iconSize: 28
            color: groupRow.accent
            accessibleName: L.of("a11y_play_folder", { name: groupRow.name })
            activeFocusOnTab: !groupRow.inList
            onClicked: groupRow.playRequested()
        }
    }
}
