import QtQuick
import QtQuick.Controls
import Virel

// The Home tab: the playlists strip, the liked songs and the whole local library on one
// scrolling page. Give it the services and the library; connect openPlaylistRequested to the
// page stack. reload() walks the songs folder and reads the library anew (a refresh).
// No fill of its own: the window behind paints the same page colour, and a second page-sized
// fill is the most expensive thing a frame draws under software OpenGL.
Item {
    id: screen
    // The root's services (AppRoot.services).
    property alias services: controller.services
    readonly property alias controller: controller
    readonly property alias browser: browser
    signal openPlaylistRequested(string playlistId)
    // An album, artist or genre page: kind, name, artist, variousArtists.
    signal openGroupRequested(var page)

    function reload() { controller.reload() }

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property real tileRadius: theme ? theme.tileRadius : 8

    HomeScreenController {
        id: controller
        onMessage: (text) => snack.show(text)
    }
    // The albums, artists, genres and folders: the same services as the songs' list.
    MusicBrowserController {
        id: browser
        services: controller.services
        onMessage: (text) => snack.show(text)
    }
    readonly property bool showsSongs: browser.view === "songs"
    // Albums, artists and genres come from the tags: without them the page says so.
    readonly property bool needsDetails: !showsSongs && browser.view !== "folders" && !browser.detailsShown
    // Whether the screen starts its load when created; the window starts it after its first
    // frame instead, so that the library's loading does not hold up the first picture.
    property bool autoStart: true
    Component.onCompleted: if (autoStart) { controller.start(); browser.start() }
    // Each load shows the page from its top (the header's height changes with the lists).
    Connections {
        target: controller
        function onLoadingChanged() {
            if (!controller.loading) Qt.callLater(page.positionViewAtBeginning)
        }
    }

    ScreenTopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "VIREL MUSIC"
        titleColor: screen.accent
        letterSpacing: 1
        IconButton {
            objectName: "refreshButton"
            Accessible.name: L.of("scan_tooltip")
            icon: "refresh"
            iconSize: 24
            tooltip: L.of("scan_tooltip")
            enabled: !controller.loading
            opacity: enabled ? 1 : 0.38
            onClicked: controller.reload()
        }
    }

    AppBackground {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ProgressRing {
            objectName: "loadingRing"
            anchors.centerIn: parent
            visible: controller.loading
            color: "white"
        }

        // No songs, no playlists, no liked ids: still scrollable, so pulling refreshes.
        Flickable {
            id: emptyPage
            objectName: "emptyPage"
            anchors.fill: parent
            clip: true
            visible: !controller.loading && controller.empty
            flickableDirection: Flickable.VerticalFlick
            contentHeight: Math.max(height + 1, emptyView.height + 64)
            EmptyView {
                id: emptyView
                x: 32
                y: Math.max(32, (emptyPage.height - height) / 2)
                title: L.of("empty_title")
                text: L.of("empty_home_sub")
            }
        }
        PullToRefresh { target: emptyPage; onRefresh: controller.reload() }

        KeyList {
            id: page
            objectName: "homeList"
            Accessible.name: L.of("your_music")
            anchors.fill: parent
            clip: true
            visible: !controller.loading && !controller.empty
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragAndOvershootBounds
            reuseItems: true
            searchesTitles: screen.showsSongs
            model: screen.showsSongs ? controller.localSongs : screen.needsDetails ? null : browser.rows
            delegate: screen.showsSongs ? songRow : browser.view === "albums" ? albumRow : groupRow
            // The screen, for the header and the rows (the screen's ids are not seen inside them).
            readonly property var owner: screen
            header: Column {
                id: header
                // The screen's controller, for the playlists section's controls.
                readonly property HomeScreenController home: controller
                // The screen and its browser, reached through the list.
                readonly property var list: ListView.view
                readonly property var owner: header.list.owner
                readonly property MusicBrowserController music: header.owner.browser
                width: ListView.view.width
                spacing: 0
                // A page shown from its top stays at its top when the sections above the
                // library change height.
                property real shownHeight: 0
                onHeightChanged: {
                    if (page.contentY <= -shownHeight + 1) Qt.callLater(page.positionViewAtBeginning)
                    shownHeight = height
                }

                // Playlists
                Item {
                    width: parent.width
                    height: 52
                    VText {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: L.of("playlists")
                        size: 18
                        font.bold: true
                    }
                    TextButton {
                        objectName: "importPlaylistButton"
                        anchors.right: newPlaylistButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "file_open"
                        text: L.of("import_playlist")
                        color: newPlaylistButton.color
                        onClicked: header.home.importPlaylist()
                    }
                    TextButton {
                        id: newPlaylistButton
                        objectName: "newPlaylistButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "add"
                        text: L.of("new_playlist_btn")
                        color: header.owner.accent
                        onClicked: createDialog.get().open()
                    }
                }
                VText {
                    visible: header.home.playlists.length === 0
                    x: 16
                    width: parent.width - 32
                    height: implicitHeight + 8
                    text: L.of("playlists_empty")
                    color: "#9e9e9e"
                    size: 14
                }
                KeyList {
                    id: strip
                    objectName: "playlistStrip"
                    Accessible.name: L.of("playlists")
                    searchesTitles: false
                    visible: header.home.playlists.length > 0
                    width: parent.width
                    height: visible ? 132 : 0
                    orientation: ListView.Horizontal
                    spacing: 12
                    leftMargin: 16
                    rightMargin: 16
                    clip: true
                    model: header.home.playlists
                    readonly property var owner: header.owner
                    delegate: Rectangle {
                        id: card
                        objectName: "playlistCard"
                        required property var modelData
                        // The screen, reached through the strip.
                        readonly property var strip: ListView.view
                        readonly property var owner: card.strip.owner
                        signal tapped()
                        onTapped: card.owner.openPlaylistRequested(card.modelData.id)
                        Accessible.role: Accessible.ListItem
                        Accessible.name: card.modelData.name + ", " + L.of("songs_count", { count: card.modelData.songCount })
                        Accessible.onPressAction: card.tapped()
                        width: 150
                        height: 132
                        radius: card.owner.tileRadius
                        color: Qt.rgba(card.owner.accent.r, card.owner.accent.g, card.owner.accent.b, 0.12)
                        Column {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.margins: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Icon {
                                name: "queue_music"
                                size: 32
                                color: card.owner.accent
                            }
                            VText {
                                width: parent.width
                                text: card.modelData.name
                                size: 15
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            VText {
                                objectName: "playlistCount"
                                width: parent.width
                                text: L.of("songs_count", { count: card.modelData.songCount })
                                color: "#9e9e9e"
                                size: 12
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: card.tapped()
                        }
                    }
                }
                Item { width: 1; height: 8 }

                // Favorites: only while there are liked songs to show.
                Column {
                    objectName: "favoritesSection"
                    visible: header.home.favorites.count > 0
                    width: parent.width
                    VText {
                        x: 16
                        height: 44
                        verticalAlignment: Text.AlignVCenter
                        text: L.of("favorites")
                        size: 18
                        font.bold: true
                    }
                    KeyList {
                        id: favoritesList
                        objectName: "favoritesList"
                        Accessible.name: L.of("favorites")
                        width: parent.width
                        // At most a few rows tall: a list of thousands of liked songs makes rows
                        // only for what is in view, and scrolls within itself beyond that.
                        readonly property real rowHeight: 68
                        height: Math.min(contentHeight, 6.5 * rowHeight)
                        clip: true
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds
                        reuseItems: true
                        model: header.home.favorites
                        // The page keeps the list in view; the list keeps its current row in its own.
                        onCurrentItemChanged: if (activeFocus && currentItem) page.showInView(favoritesList)
                        delegate: SongTile {
                            width: ListView.view.width
                            song: model.song
                            highlighted: model.songId === controller.playingId
                            liked: true
                            hasDownloadAction: model.song.isRemote
                            onTapped: controller.playFavorite(index)
                            onDownloadRequested: controller.download(index)
                            onLikeToggled: controller.toggleFavorite(model.songId)
                            onAddToPlaylistRequested: addSheet.get().show(model.songId)
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: 44
                    VText {
                        x: 16
                        height: 44
                        verticalAlignment: Text.AlignVCenter
                        text: L.of("your_music")
                        size: 18
                        font.bold: true
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        ViewChooser {
                            Accessible.name: L.of("a11y_view_music")
                            visible: header.home.localSongs.count > 0
                            value: header.music.view
                            onChosen: (view) => header.music.chooseView(view)
                        }
                        SortChooser {
                            Accessible.name: L.of("a11y_sort_songs")
                            visible: header.owner.showsSongs && header.home.localSongs.count > 1
                            order: header.home.sortOrder
                            onChosen: (order) => header.home.chooseSortOrder(order)
                        }
                    }
                }
                // Without the tags' details: what is missing, and the switch that brings them.
                Column {
                    objectName: "detailsHint"
                    visible: header.owner.needsDetails && header.home.localSongs.count > 0
                    x: 16
                    width: parent.width - 32
                    spacing: 12
                    VText {
                        width: parent.width
                        text: L.of("browse_needs_details")
                        color: "#9e9e9e"
                        size: 14
                        wrapMode: Text.Wrap
                    }
                    FilledButton {
                        objectName: "showDetailsButton"
                        icon: "label"
                        text: L.of("show_song_details")
                        onClicked: header.music.turnOnDetails()
                    }
                    Item { width: 1; height: 8 }
                }
                // The folder the tree shows, the way up, and Play for all of it.
                Item {
                    objectName: "folderBar"
                    visible: header.music.view === "folders" && header.home.localSongs.count > 0
                    width: parent.width
                    height: visible ? 44 : 0
                    IconButton {
                        id: upButton
                        objectName: "folderUpButton"
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: header.music.folder.length > 0
                        icon: "arrow_upward"
                        tooltip: L.of("folder_up")
                        onClicked: header.music.folderUp()
                    }
                    VText {
                        anchors.left: upButton.visible ? upButton.right : parent.left
                        anchors.leftMargin: upButton.visible ? 8 : 16
                        anchors.right: folderPlay.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: header.music.folder.length > 0 ? header.music.folder : L.of("songs_folder_top")
                        color: "#9e9e9e"
                        size: 14
                        elide: Text.ElideMiddle
                    }
                    TextButton {
                        id: folderPlay
                        objectName: "playFolderShown"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "play_arrow"
                        text: L.of("play")
                        color: header.owner.accent
                        accessibleName: L.of("a11y_play_folder", { name: header.music.folder.length > 0 ? header.music.folder : L.of("songs_folder_top") })
                        onClicked: header.music.playFolder(header.music.folder)
                    }
                }
                VText {
                    objectName: "emptySongsHint"
                    visible: header.home.localSongs.count === 0
                    x: 16
                    width: parent.width - 32
                    text: L.of("empty_home_sub")
                    color: "#9e9e9e"
                    size: 14
                    wrapMode: Text.Wrap
                }
            }
            Component {
                id: songRow
                LocalSongTile {
                    width: ListView.view.width
                    song: model.song
                    highlighted: model.songId === controller.playingId
                    liked: model.marked
                    onTapped: controller.playLocal(index)
                    onLikeToggled: controller.toggleFavorite(model.songId)
                    onAddToPlaylistRequested: addSheet.get().show(model.songId)
                }
            }
            Component {
                id: albumRow
                AlbumGridRow {
                    id: albumGridRow
                    // (A row being handed over to another view's model may see none of its roles.)
                    required property var model
                    objectName: "albumGridRow"
                    readonly property var list: ListView.view
                    readonly property var owner: albumGridRow.list.owner
                    width: ListView.view.width
                    albums: albumGridRow.model.albums || []
                    columns: albumGridRow.owner.browser.rows.columns
                    onAlbumOpened: (album) => albumGridRow.owner.openGroupRequested({ kind: "album", name: album.title, artist: album.artist,
                                                                          variousArtists: album.variousArtists })
                }
            }
            Component {
                id: groupRow
                GroupRow {
                    id: groupTile
                    required property var model
                    objectName: groupTile.model.kind + "Row"
                    width: ListView.view.width
                    readonly property var list: ListView.view
                    readonly property var owner: groupTile.list.owner
                    readonly property MusicBrowserController music: groupTile.owner.browser
                    readonly property bool isSong: groupTile.model.kind === "song"
                    // (A row being handed over to another view's model may see none of its roles.)
                    readonly property string groupName: groupTile.model.name || ""
                    name: isSong ? groupTile.model.song.title : groupTile.model.kind === "artist" && groupName.length === 0 ? L.of("unknown_artist") : groupName
                    detail: isSong ? groupTile.model.song.artist
                            : groupTile.model.kind === "folder" ? L.of("songs_count", { count: groupTile.model.songCount })
                            : L.of("albums_count", { count: groupTile.model.albumCount }) + " · " + L.of("songs_count", { count: groupTile.model.songCount })
                    cover: isSong ? groupTile.model.song.path : groupTile.model.cover || ""
                    icon: groupTile.model.kind === "folder" ? "folder" : groupTile.model.kind === "genre" ? "library_music" : groupTile.model.kind === "artist" ? "person" : "music_note"
                    highlighted: isSong && groupTile.model.songId === controller.playingId
                    playable: groupTile.model.kind === "folder"
                    onPlayRequested: groupTile.music.playFolder(groupTile.model.path)
                    onTapped: {
                        if (groupTile.model.kind === "folder") groupTile.music.openFolder(groupTile.model.path)
                        else if (isSong) groupTile.music.playFolderSong(groupTile.model.groupIndex)
                        else groupTile.owner.openGroupRequested({ kind: groupTile.model.kind, name: groupTile.model.name, artist: "", variousArtists: false })
                    }
                }
            }
            // As many album covers to a grid row as fit at about 170 pixels each.
            readonly property int albumColumns: Math.max(2, Math.floor((page.width - 32) / 186))
            onAlbumColumnsChanged: browser.rows.columns = albumColumns
            Component.onCompleted: browser.rows.columns = albumColumns
            footer: Item { width: 1; height: 24 }
            ScrollBar.vertical: ScrollBar {}
            FocusInView { flickable: page }
            // Scrolls the page so that `item` of its header is in view.
            function showInView(item) {
                const top = item.mapToItem(page.contentItem, 0, 0).y
                if (top < page.contentY)
                    page.contentY = top
                else if (top + item.height > page.contentY + page.height)
                    page.contentY = top + item.height - page.height
            }
        }
        PullToRefresh { target: page; onRefresh: controller.reload() }
    }

    // The sheet and the dialog are built when first opened.
    FirstUse {
        id: addSheet
        sourceComponent: Component {
            AddToPlaylistSheet {
                services: controller.services
                onMessage: (text) => snack.show(text)
                onDone: controller.refreshPlaylists()
            }
        }
    }
    FirstUse {
        id: createDialog
        sourceComponent: Component {
            CreatePlaylistDialog {
                services: controller.services
                onMessage: (text) => snack.show(text)
                onDone: controller.refreshPlaylists()
            }
        }
    }
    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
    }
}
