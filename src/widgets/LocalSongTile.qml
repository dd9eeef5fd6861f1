import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Virel

// The row of a song file: its cover (an equalizer over it while it plays), title and
// artist, like, and a menu with "Add to playlist", "Play next", "Add to queue", "Go to album",
// "Go to artist" and, where offered, "Delete". The Menu key opens that menu; a reader's toggle
// likes it. On an album's page it shows its track number instead of the cover, and its length.
RowFrame {
    id: tile
    property var song                       // LocalSong: id, title, artist, path
    property bool liked: false
    property bool hasDeleteAction: false
    property bool showsTrack: false          // the track number in place of the cover
    property string lengthText               // shown after the titles when not empty
    signal likeToggled()
    signal addToPlaylistRequested()
    signal deleteRequested()

    onMenuRequested: menuButton.clicked()

    accessibleName: song ? L.of("a11y_song_row", { title: song.title, artist: song.artist }) : ""
    Accessible.onToggleAction: tile.likeToggled()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        VText {
            visible: tile.showsTrack
            Layout.preferredWidth: 36
            horizontalAlignment: Text.AlignHCenter
            text: tile.highlighted ? "" : tile.song && tile.song.track > 0 ? tile.song.track : "–"
            size: 14
            color: "#9e9e9e"
            Icon { anchors.centerIn: parent; visible: tile.highlighted; name: "equalizer"; size: 22; color: tile.accent }
        }
        Item {
            visible: !tile.showsTrack
            Layout.preferredWidth: 52
            Layout.preferredHeight: 52
            Artwork {
                source: tile.song ? tile.song.path : ""
                size: 52
                radius: tile.tileRadius
            }
            Rectangle {
                anchors.fill: parent
                visible: tile.highlighted
                radius: tile.tileRadius
                color: Qt.rgba(0, 0, 0, 0.54)
                Icon {
                    anchors.centerIn: parent
                    name: "equalizer"
                    size: 26
                    color: tile.accent
                }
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
        VText {
            visible: tile.lengthText.length > 0
            text: tile.lengthText
            size: 13
            color: "#9e9e9e"
            rightPadding: 4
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
            id: menuButton
            objectName: "rowMenuButton"
            icon: "more_vert"
            iconSize: 22
            implicitWidth: 38
            color: "#9e9e9e"
            accessibleName: L.of("a11y_more")
            activeFocusOnTab: !tile.inList
            // The menu is made on first use: a long list builds its rows without it.
            onClicked: {
                menuLoader.active = true
                menuLoader.item.open()
            }

            // The focus goes back to the row (or the button) once the menu closes.
            FocusReturn { popup: menuLoader.item }
            // Readers meet a menu named for the song, and only it while it is open.
            ReaderLayer { popup: menuLoader.item }
            Binding {
                target: menuLoader.item && menuLoader.item.contentItem ? menuLoader.item.contentItem.parent : null
                property: "Accessible.name"
                value: tile.song ? L.of("a11y_song_menu", { title: tile.song.title }) : ""
            }
            // The menu reaches its row through `row`, set here (the row's id is not seen inside
            // the loader's component).
            Binding { target: menuLoader.item; property: "row"; value: tile }
            Loader {
                id: menuLoader
                active: false
                sourceComponent: Menu {
                    id: rowMenu
                    property var row: null
                    readonly property var song: rowMenu.row ? rowMenu.row.song : null
                    objectName: "rowMenu"
                    parent: menuButton
                    y: menuButton.height
                    background: Rectangle { implicitWidth: 200; color: "#282828"; radius: 4 }
                    // A reader's press chooses an item as Enter does (the toolkit offers menu
                    // items none of their own).
                    MenuItem {
                        height: 48
                        text: L.of("add_to_playlist")
                        Accessible.onPressAction: triggered()
                        contentItem: VText { text: L.of("add_to_playlist"); size: 14; verticalAlignment: Text.AlignVCenter }
                        onTriggered: rowMenu.row.addToPlaylistRequested()
                    }
                    MenuItem {
                        objectName: "playNextItem"
                        height: 48
                        text: L.of("play_next")
                        Accessible.onPressAction: triggered()
                        contentItem: VText { text: L.of("play_next"); size: 14; verticalAlignment: Text.AlignVCenter }
                        onTriggered: AppRoot.queueLocalSong(rowMenu.song, true)
                    }
                    MenuItem {
                        objectName: "addToQueueItem"
                        height: 48
                        text: L.of("add_to_queue")
                        Accessible.onPressAction: triggered()
                        contentItem: VText { text: L.of("add_to_queue"); size: 14; verticalAlignment: Text.AlignVCenter }
                        onTriggered: AppRoot.queueLocalSong(rowMenu.song, false)
                    }
                    MenuItem {
                        objectName: "goToAlbumItem"
                        height: 48
                        text: L.of("go_to_album")
                        Accessible.onPressAction: triggered()
                        contentItem: VText { text: L.of("go_to_album"); size: 14; verticalAlignment: Text.AlignVCenter }
                        onTriggered: AppRoot.goToAlbum(rowMenu.song.id)
                    }
                    MenuItem {
                        objectName: "goToArtistItem"
                        height: 48
                        text: L.of("go_to_artist")
                        Accessible.onPressAction: triggered()
                        contentItem: VText { text: L.of("go_to_artist"); size: 14; verticalAlignment: Text.AlignVCenter }
                        onTriggered: AppRoot.goToArtist(rowMenu.song.id)
                    }
                    MenuItem {
                        height: rowMenu.row && rowMenu.row.hasDeleteAction ? 48 : 0
                        visible: rowMenu.row ? rowMenu.row.hasDeleteAction : false
                        text: L.of("delete")
                        Accessible.onPressAction: triggered()
                        contentItem: VText { text: L.of("delete"); size: 14; color: "#f44336"; verticalAlignment: Text.AlignVCenter }
                        onTriggered: rowMenu.row.deleteRequested()
                    }
                }
            }
        }
    }
}
