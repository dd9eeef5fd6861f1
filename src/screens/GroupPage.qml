import QtQuick
import QtQuick.Controls
import Virel

// The page of an album, an artist or a genre, opened over the tabs with the names it shows
// (kind, name, artist, variousArtists). An album: its cover, title, album artist, year, song
// count and length, then its songs by disc and track; an artist or genre: its albums, then its
// songs. `closed` asks the page stack to close it; `groupRequested` to open another group's page.
Rectangle {
    id: screen
    // The root's services (AppRoot.services).
    property alias services: controller.services
    property alias kind: controller.kind
    property alias name: controller.name
    property alias artist: controller.artist
    property alias variousArtists: controller.variousArtists
    readonly property alias controller: controller
    signal closed()
    signal groupRequested(var page)

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property bool isAlbum: controller.kind === "album"
    readonly property string shownName: controller.name.length > 0 ? controller.name
                                        : L.of(isAlbum ? "unknown_album" : "unknown_artist")
    readonly property string shownArtist: controller.variousArtists ? L.of("various_artists")
                                          : controller.artist.length > 0 ? controller.artist : L.of("unknown_artist")
    color: theme ? theme.pageColor : "#121212"

    GroupPageController {
        id: controller
        onMessage: (text) => snack.show(text)
    }
    Component.onCompleted: controller.start()
    Accessible.role: Accessible.Pane
    Accessible.name: shownName

    ScreenTopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: screen.shownName
        backButton: true
        onBack: screen.closed()
    }

    AppBackground {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        KeyList {
            id: songList
            objectName: "groupSongs"
            Accessible.name: L.of("a11y_album_songs", { name: screen.shownName })
            anchors.fill: parent
            clip: true
            reuseItems: true
            model: controller.songs
            header: Column {
                id: head
                readonly property ListView list: ListView.view as ListView
                width: head.list.width
                spacing: 12
                // The page stays at its top while the albums above the songs come in.
                property real shownHeight: 0
                onHeightChanged: {
                    if (songList.contentY <= -shownHeight + 1) Qt.callLater(songList.positionViewAtBeginning)
                    shownHeight = height
                }
                topPadding: 16
                bottomPadding: 8
                Row {
                    x: 16
                    spacing: 16
                    Artwork {
                        id: cover
                        objectName: "groupCover"
                        source: controller.cover
                        size: 160
                        radius: screen.theme ? screen.theme.tileRadius : 8
                    }
                    Column {
                        width: screen.width - 32 - cover.width - 16
                        anchors.verticalCenter: cover.verticalCenter
                        spacing: 6
                        VText {
                            width: parent.width
                            text: screen.shownName
                            size: 24
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        TextButton {
                            objectName: "albumArtistButton"
                            visible: screen.isAlbum
                            text: screen.shownArtist
                            color: screen.accent
                            accessibleName: screen.shownArtist + ", " + L.of("a11y_open_artist")
                            enabled: controller.artistNames.length > 0
                            onClicked: screen.groupRequested({ kind: "artist", name: controller.artistNames[0] })
                        }
                        VText {
                            objectName: "groupFacts"
                            width: parent.width
                            text: {
                                const parts = []
                                if (controller.year > 0) parts.push(controller.year)
                                if (!screen.isAlbum) parts.push(L.of("albums_count", { count: controller.albumCount }))
                                parts.push(L.of("songs_count", { count: controller.songCount }))
                                if (controller.lengthMs > 0) parts.push(controller.fmt(controller.lengthMs))
                                return parts.join(" · ")
                            }
                            size: 13
                            color: "#9e9e9e"
                        }
                    }
                }
                Flow {
                    x: 16
                    width: parent.width - 32
                    spacing: 8
                    FilledButton {
                        objectName: "playGroupButton"
                        icon: "play_arrow"
                        text: L.of("play")
                        enabled: controller.songCount > 0
                        onClicked: controller.playAll()
                    }
                    FilledButton {
                        objectName: "shuffleGroupButton"
                        icon: "shuffle"
                        text: L.of("shuffle")
                        enabled: controller.songCount > 0
                        onClicked: controller.shuffleAll()
                    }
                    TextButton {
                        objectName: "queueGroupButton"
                        icon: "queue_music"
                        text: L.of("add_to_queue")
                        color: "white"
                        onClicked: controller.queueAll()
                    }
                    TextButton {
                        objectName: "addGroupToPlaylistButton"
                        icon: "playlist_add"
                        text: L.of("add_to_playlist")
                        color: "white"
                        onClicked: addSheet.show(controller.songIds())
                    }
                }
                // An artist's or a genre's albums.
                GridView {
                    id: albumGrid
                    objectName: "groupAlbums"
                    visible: !screen.isAlbum && count > 0
                    Accessible.role: Accessible.List
                    Accessible.name: L.of("a11y_albums_of", { name: screen.shownName })
                    // Each cell holds its tile and the gap after it: the first tile lines up with the cover above.
                    x: 16
                    width: parent.width - 16
                    readonly property int columns: Math.max(2, Math.floor(width / 186))
                    cellWidth: width / columns
                    cellHeight: cellWidth - 16 + 58 + 16
                    height: visible ? Math.ceil(count / columns) * cellHeight : 0
                    interactive: false
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    model: controller.albums
                    readonly property AlbumTile currentTile: currentItem as AlbumTile
                    Keys.onReturnPressed: if (currentTile) currentTile.opened()
                    Keys.onEnterPressed: if (currentTile) currentTile.opened()
                    Keys.onSpacePressed: if (currentTile) currentTile.opened()
                    onCurrentItemChanged: if (activeFocus && currentItem) head.list.positionViewAtBeginning()
                    delegate: AlbumTile {
                        id: albumCell
                        objectName: "albumTile"
                        // A row of this model holds one album (the grid lays them out itself).
                        required property var albums
                        readonly property GridView grid: GridView.view as GridView
                        width: albumCell.grid.cellWidth - 16
                        album: albumCell.albums[0]
                        current: albumCell.grid.activeFocus && GridView.isCurrentItem
                        onOpened: screen.groupRequested({ kind: "album", name: album.title, artist: album.artist,
                                                          variousArtists: album.variousArtists })
                    }
                }
            }
            section.property: screen.isAlbum && controller.discCount > 1 ? "disc" : ""
            section.delegate: VText {
                objectName: "discHeader"
                required property string section
                x: 16
                height: 36
                verticalAlignment: Text.AlignBottom
                text: L.of("disc_number", { count: section })
                size: 14
                font.bold: true
                color: "#9e9e9e"
            }
            delegate: LocalSongTile {
                id: songRow
                required song
                required property int index
                required property string songId
                required property bool marked
                width: ListView.view.width
                highlighted: songRow.songId === controller.playingId
                liked: songRow.marked
                showsTrack: screen.isAlbum
                lengthText: songRow.song.duration > 0 ? controller.fmt(songRow.song.duration) : ""
                onTapped: controller.play(songRow.index)
                onLikeToggled: controller.toggleFavorite(songRow.songId)
                onAddToPlaylistRequested: addSheet.show([songRow.songId])
            }
            footer: Item { width: 1; height: 24 }
            ScrollBar.vertical: ScrollBar {}
        }
    }

    // Adds one song or all of the page's songs to a playlist.
    AddToPlaylistSheet {
        id: addSheet
        services: controller.services
        onMessage: (text) => snack.show(text)
    }
    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
    }
}
