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
    signal openPlaylistRequested(string playlistId)

    function reload() { controller.reload() }

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property real tileRadius: theme ? theme.tileRadius : 8

    HomeScreenController {
        id: controller
        onMessage: (text) => snack.show(text)
    }
    // Whether the screen starts its load when created; the window starts it after its first
    // frame instead, so that the library's loading does not hold up the first picture.
    property bool autoStart: true
    Component.onCompleted: if (autoStart) controller.start()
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
            model: controller.localSongs
            header: Column {
                id: header
                // The screen's controller, for the playlists section's controls.
                readonly property HomeScreenController home: controller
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
                        color: screen.accent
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
                    model: controller.playlists
                    delegate: Rectangle {
                        id: card
                        objectName: "playlistCard"
                        signal tapped()
                        onTapped: screen.openPlaylistRequested(modelData.id)
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.name + ", " + L.of("songs_count", { count: modelData.songCount })
                        Accessible.onPressAction: card.tapped()
                        width: 150
                        height: 132
                        radius: screen.tileRadius
                        color: Qt.rgba(screen.accent.r, screen.accent.g, screen.accent.b, 0.12)
                        Column {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.margins: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Icon {
                                name: "queue_music"
                                size: 32
                                color: screen.accent
                            }
                            VText {
                                width: parent.width
                                text: modelData.name
                                size: 15
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            VText {
                                objectName: "playlistCount"
                                width: parent.width
                                text: L.of("songs_count", { count: modelData.songCount })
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
                    visible: controller.favorites.count > 0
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
                        model: controller.favorites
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
                    SortChooser {
                        Accessible.name: L.of("a11y_sort_songs")
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: controller.localSongs.count > 1
                        order: controller.sortOrder
                        onChosen: (order) => controller.chooseSortOrder(order)
                    }
                }
                VText {
                    objectName: "emptySongsHint"
                    visible: controller.localSongs.count === 0
                    x: 16
                    width: parent.width - 32
                    text: L.of("empty_home_sub")
                    color: "#9e9e9e"
                    size: 14
                    wrapMode: Text.Wrap
                }
            }
            delegate: LocalSongTile {
                width: ListView.view.width
                song: model.song
                highlighted: model.songId === controller.playingId
                liked: model.marked
                onTapped: controller.playLocal(index)
                onLikeToggled: controller.toggleFavorite(model.songId)
                onAddToPlaylistRequested: addSheet.get().show(model.songId)
            }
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
