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
    function addToPlaylist(songIds) { addSheet.show(songIds) }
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
            // The page, for the header and the rows (the page's ids are not seen inside them).
            readonly property var page: screen
            header: Column {
                id: head
                readonly property var list: ListView.view
                readonly property var page: head.list.page
                readonly property GroupPageController group: head.page.controller
                width: head.list.width
                spacing: 12
                // The page stays at its top while the albums above the songs come in.
                property real shownHeight: 0
                onHeightChanged: {
                    if (head.list.contentY <= -shownHeight + 1) Qt.callLater(head.list.positionViewAtBeginning)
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
                        source: head.group.cover
                        size: 160
                        radius: head.page.theme ? head.page.theme.tileRadius : 8
                    }
                    Column {
                        width: head.page.width - 32 - cover.width - 16
                        anchors.verticalCenter: cover.verticalCenter
                        spacing: 6
                        VText {
                            width: parent.width
                            text: head.page.shownName
                            size: 24
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        TextButton {
                            objectName: "albumArtistButton"
                            visible: head.page.isAlbum
                            text: head.page.shownArtist
                            color: head.page.accent
                            accessibleName: head.page.shownArtist + ", " + L.of("a11y_open_artist")
                            enabled: head.group.artistNames.length > 0
                            onClicked: head.page.groupRequested({ kind: "artist", name: head.group.artistNames[0] })
                        }
                        VText {
                            objectName: "groupFacts"
                            width: parent.width
                            text: {
                                const parts = []
                                if (head.group.year > 0) parts.push(head.group.year)
                                if (!head.page.isAlbum) parts.push(L.of("albums_count", { count: head.group.albumCount }))
                                parts.push(L.of("songs_count", { count: head.group.songCount }))
                                if (head.group.lengthMs > 0) parts.push(head.group.fmt(head.group.lengthMs))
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
                        enabled: head.group.songCount > 0
                        onClicked: head.group.playAll()
                    }
                    FilledButton {
                        objectName: "shuffleGroupButton"
                        icon: "shuffle"
                        text: L.of("shuffle")
                        enabled: head.group.songCount > 0
                        onClicked: head.group.shuffleAll()
                    }
                    TextButton {
                        objectName: "queueGroupButton"
                        icon: "queue_music"
                        text: L.of("add_to_queue")
                        color: "white"
                        onClicked: head.group.queueAll()
                    }
                    TextButton {
                        objectName: "addGroupToPlaylistButton"
                        icon: "playlist_add"
                        text: L.of("add_to_playlist")
                        color: "white"
                        onClicked: head.page.addToPlaylist(head.group.songIds())
                    }
                }
                // An artist's or a genre's albums.
                GridView {
                    id: albumGrid
                    objectName: "groupAlbums"
                    visible: !head.page.isAlbum && count > 0
                    Accessible.role: Accessible.List
                    Accessible.name: L.of("a11y_albums_of", { name: head.page.shownName })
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
                    model: head.group.albums
                    readonly property var page: head.page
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
                        readonly property var grid: GridView.view
                        width: albumCell.grid.cellWidth - 16
                        album: albumCell.albums[0]
                        current: albumCell.grid.activeFocus && GridView.isCurrentItem
                        onOpened: albumCell.grid.page.groupRequested({ kind: "album", name: album.title, artist: album.artist,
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
                readonly property var list: ListView.view
                readonly property var page: songRow.list.page
                readonly property GroupPageController group: songRow.page.controller
                width: songRow.list.width
                highlighted: songRow.songId === songRow.group.playingId
                liked: songRow.marked
                showsTrack: songRow.page.isAlbum
                lengthText: songRow.song.duration > 0 ? songRow.group.fmt(songRow.song.duration) : ""
                onTapped: songRow.group.play(songRow.index)
                onLikeToggled: songRow.group.toggleFavorite(songRow.songId)
                onAddToPlaylistRequested: songRow.page.addToPlaylist([songRow.songId])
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
