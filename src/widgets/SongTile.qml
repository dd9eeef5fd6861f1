import QtQuick
import QtQuick.Layouts
import Virel

// The row of a server or online song: accent square with a note (or an equalizer while it
// plays), title and artist, the download state, like, add to playlist, and an optional remove.
// Its menu (the Menu key) is the playlist choice; a reader's toggle likes it.
RowFrame {
    id: tile
    property var song                       // Song: id, title, artist
    property bool downloaded: false
    property bool downloading: false
    property bool liked: false
    property bool hasDownloadAction: false
    property bool hasRemoveAction: false
    // Controls a page puts at the end of the row (the playlist page's move handle).
    property alias trailing: trailingSlot.data
    signal downloadRequested()
    signal likeToggled()
    signal addToPlaylistRequested()
    signal removeRequested()

    onMenuRequested: tile.addToPlaylistRequested()

    readonly property string downloadState: RowLogic.downloadState(downloaded, downloading, hasDownloadAction)

    accessibleName: song ? L.of("a11y_song_row", { title: song.title, artist: song.artist }) : ""
    Accessible.onToggleAction: tile.likeToggled()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 52
            Layout.preferredHeight: 52
            radius: tile.tileRadius
            color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.15)
            Icon {
                anchors.centerIn: parent
                name: tile.highlighted ? "equalizer" : "music_note"
                size: 26
                color: tile.highlighted ? tile.accent : Qt.rgba(1, 1, 1, 0.7)
            }
        }
        Item { Layout.preferredWidth: 12 }
        Column {
            Layout.fillWidth: true
            spacing: 2
            VText {
                width: parent.width
                text: tile.song ? tile.song.title : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                size: 15
                font.weight: tile.highlighted ? Font.Bold : Font.Medium
                color: tile.highlighted ? tile.accent : "white"
            }
            VText {
                width: parent.width
                text: tile.song ? tile.song.artist : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                size: 13
                color: "#9e9e9e"
            }
        }
        Item {
            Layout.preferredWidth: tile.downloadState === "none" ? 0 : 38
            Layout.preferredHeight: 38
            Icon {
                objectName: "downloadedTick"
                anchors.centerIn: parent
                visible: tile.downloadState === "downloaded"
                name: "check_circle"
                size: 20
                color: "#4caf50"
            }
            ProgressRing {
                objectName: "downloadRing"
                anchors.centerIn: parent
                visible: tile.downloadState === "downloading"
                size: 20
                stroke: 2
                color: tile.accent
            }
            IconButton {
                objectName: "downloadButton"
                anchors.centerIn: parent
                visible: tile.downloadState === "button"
                icon: "download"
                outlined: true
                iconSize: 22
                color: Qt.rgba(1, 1, 1, 0.7)
                tooltip: L.of("download_tooltip")
                activeFocusOnTab: !tile.inList
                onClicked: tile.downloadRequested()
            }
        }
        IconButton {
            objectName: "fav_" + (tile.song ? tile.song.id : "")
            icon: tile.liked ? "favorite" : "favorite_border"
            iconSize: 22
            color: tile.liked ? "#f44336" : Qt.rgba(1, 1, 1, 0.54)
            tooltip: L.of("favorite")
            accessibleName: tile.liked ? L.of("a11y_unlike") : L.of("a11y_like")
            Accessible.checkable: true
            Accessible.checked: tile.liked
            activeFocusOnTab: !tile.inList
            onClicked: tile.likeToggled()
        }
        IconButton {
            icon: "playlist_add"
            iconSize: 22
            color: Qt.rgba(1, 1, 1, 0.54)
            tooltip: L.of("add_to_playlist")
            activeFocusOnTab: !tile.inList
            onClicked: tile.addToPlaylistRequested()
        }
        IconButton {
            visible: tile.hasRemoveAction
            icon: "remove_circle"
            iconSize: 22
            color: "#f44336"
            tooltip: L.of("remove_from_playlist")
            activeFocusOnTab: !tile.inList
            onClicked: tile.removeRequested()
        }
        Row {
            id: trailingSlot
            Layout.fillHeight: true
        }
    }
}
