import QtQuick
import QtQuick.Controls
import Virel

// The Search tab: the search field, the mode bar (Library, Server, YouTube Music) and the
// selected mode's results. Give it the services and the shared search text; it writes the
// user's edits back through searchTextEdited (the root owns the text).
// No fill of its own: the window behind paints the same page colour, and a second page-sized
// fill is the most expensive thing a frame draws under software OpenGL.
Item {
    id: screen
    // The root's services (AppRoot.services).
    property alias services: controller.services
    readonly property alias controller: controller
    property string searchText: ""
    // The library's albums and artists, matched above its songs.
    signal searchTextEdited(string text)
    // An album's or artist's page: kind, name, artist, variousArtists.
    signal openGroupRequested(var page)

    GroupSearchController {
        id: groupMatches
        services: controller.services
        query: controller.mode === SearchScreenController.Library ? screen.searchText : ""
    }

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"

    SearchScreenController {
        id: controller
        searchText: screen.searchText
        onMessage: (text) => snack.show(text)
    }
    // Whether the screen starts its load when created; the window starts it after its first
    // frame instead, so that the library's loading does not hold up the first picture.
    property bool autoStart: true
    Component.onCompleted: if (autoStart) controller.start()

    // Whether the tab is on screen: its page is built the first time it is, and kept.
    property bool shown: true

    FirstUse {
        id: body
        anchors.fill: parent
        wanted: screen.shown
        // The screen and its matches, for the page it holds (the screen's ids are not seen inside it).
        readonly property var owner: screen
        readonly property GroupSearchController matches: groupMatches
        sourceComponent: Component {
            Item {
                id: bodyRoot
                // The loader, with the screen and its matches.
                readonly property var loader: parent
                AppBackground {
                    anchors.fill: parent

                    // Top bar: the search field over the shared text.
                    Item {
                        id: topBar
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        height: 64

                        Rectangle {
                            id: fieldBox
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            anchors.topMargin: 10
                            anchors.bottomMargin: 6
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, 0.08)

                            Icon {
                                anchors.left: parent.left
                                anchors.leftMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                name: "search"
                                size: 22
                                color: "#9e9e9e"
                            }
                            TextField {
                                id: field
                                objectName: "searchScreenField"
                                Accessible.name: L.of("search_hint")
                                anchors.fill: parent
                                leftPadding: 48
                                rightPadding: clearButton.visible ? 44 : 16
                                verticalAlignment: TextInput.AlignVCenter
                                text: screen.searchText
                                placeholderText: L.of("search_hint")
                                placeholderTextColor: "#9e9e9e"
                                color: "white"
                                font.pixelSize: Math.round(15 * (screen.theme ? screen.theme.scale : 1))
                                inputMethodHints: Qt.ImhNoPredictiveText
                                background: Item {}
                                onTextEdited: screen.searchTextEdited(text)
                            }
                            IconButton {
                                id: clearButton
                                objectName: "searchScreenClear"
                                Accessible.name: L.of("a11y_clear_search")
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                visible: screen.searchText.length > 0
                                icon: "close"
                                iconSize: 20
                                color: Qt.rgba(1, 1, 1, 0.7)
                                onClicked: screen.searchTextEdited("")
                            }
                        }
                    }

                    // The mode bar: three equal parts.
                    Rectangle {
                        id: modeBar
                        objectName: "modeBar"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: topBar.bottom
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        anchors.topMargin: 6
                        height: 48
                        radius: height / 2
                        color: screen.theme ? screen.theme.cardColor : "#181818"

                        Row {
                            id: modeRow
                            anchors.fill: parent
                            anchors.margins: 4
                            // One Tab stop: the left and right arrows (and Home, End) choose the mode.
                            Accessible.role: Accessible.PageTabList
                            Accessible.name: L.of("a11y_search_modes")
                            Keys.onPressed: (event) => {
                                const mode = controller.mode
                                let next = -1
                                if (event.key === Qt.Key_Left) next = Math.max(0, mode - 1)
                                else if (event.key === Qt.Key_Right) next = Math.min(2, mode + 1)
                                else if (event.key === Qt.Key_Home) next = 0
                                else if (event.key === Qt.Key_End) next = 2
                                if (next < 0 || event.modifiers !== Qt.NoModifier)
                                    return
                                event.accepted = true
                                controller.selectMode(next)
                                modeChips.itemAt(next).forceActiveFocus()
                            }
                            Repeater {
                                id: modeChips
                                model: ["tab_library", "tab_server", "tab_youtube"]
                                ModeChip {
                                    objectName: "modeChip" + index
                                    Accessible.role: Accessible.PageTab
                                    Accessible.name: text
                                    Accessible.checkable: true
                                    Accessible.checked: selected
                                    Accessible.selectable: true
                                    Accessible.selected: selected
                                    activeFocusOnTab: selected
                                    width: parent.width / 3
                                    height: parent.height
                                    text: L.of(modelData)
                                    selected: controller.mode === index
                                    withLogo: index === SearchScreenController.YouTubeMusic
                                    onTapped: controller.selectMode(index)
                                }
                            }
                        }
                    }

                    // The selected mode's body; a new mode's body fades in, sliding from the right.
                    Item {
                        id: bodyArea
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: modeBar.bottom
                        anchors.bottom: parent.bottom
                        anchors.topMargin: 8
                        clip: true

                        Item {
                            id: modeBody
                            objectName: "modeBody"
                            width: bodyArea.width
                            height: bodyArea.height
                            // Where a new mode's body starts its slide: 4 % of the width to the right.
                            readonly property real slideFrom: bodyArea.width * 0.04

                            ParallelAnimation {
                                id: slideIn
                                NumberAnimation { target: modeBody; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                                NumberAnimation { target: modeBody; property: "x"; from: modeBody.slideFrom; to: 0; duration: 220; easing.type: Easing.OutCubic }
                            }
                            Connections {
                                target: controller
                                function onModeChanged() {
                                    modeBody.opacity = 0
                                    modeBody.x = modeBody.slideFrom
                                    slideIn.restart()
                                }
                            }

                            // Library
                            Item {
                                id: libraryBody
                                objectName: "libraryBody"
                                anchors.fill: parent
                                visible: controller.mode === SearchScreenController.Library

                                ProgressRing {
                                    objectName: "libraryLoading"
                                    anchors.centerIn: parent
                                    visible: controller.libraryLoading
                                    color: screen.accent
                                }
                                KeyList {
                                    id: libraryList
                                    objectName: "libraryList"
                                    Accessible.name: L.of("a11y_results_library")
                                    anchors.fill: parent
                                    clip: true
                                    visible: !controller.libraryLoading && (controller.localSongs.count > 0 || groupMatches.artists.length > 0
                                                                            || groupMatches.albums.length > 0)
                                    reuseItems: true
                                    model: controller.localSongs
                                    // The matches and the screen, for the header (the screen's ids are not seen inside it).
                                    readonly property var matches: bodyRoot.loader ? bodyRoot.loader.matches : null
                                    readonly property var owner: bodyRoot.loader ? bodyRoot.loader.owner : null
                                    // The artists and albums the text names, above the songs.
                                    header: Column {
                                        id: matchesHeader
                                        readonly property var list: ListView.view
                                        readonly property GroupSearchController matches: matchesHeader.list.matches
                                        readonly property var owner: matchesHeader.list.owner
                                        width: matchesHeader.list.width
                                        VText {
                                            visible: matchesHeader.matches.artists.length > 0
                                            x: 16
                                            height: 36
                                            verticalAlignment: Text.AlignVCenter
                                            text: L.of("view_artists")
                                            size: 15
                                            font.bold: true
                                        }
                                        Repeater {
                                            model: matchesHeader.matches.artists
                                            GroupRow {
                                                id: artistMatch
                                                required property var modelData
                                                objectName: "artistMatch"
                                                width: parent.width
                                                name: artistMatch.modelData.name
                                                detail: L.of("albums_count", { count: artistMatch.modelData.albumCount }) + " · "
                                                        + L.of("songs_count", { count: artistMatch.modelData.songCount })
                                                cover: artistMatch.modelData.cover
                                                icon: "person"
                                                // The header, with the screen (reached through the row's parent).
                                                readonly property var column: artistMatch.parent
                                                onTapped: artistMatch.column.owner.openGroupRequested({ kind: "artist", name: artistMatch.modelData.name })
                                            }
                                        }
                                        VText {
                                            visible: matchesHeader.matches.albums.length > 0
                                            x: 16
                                            height: 36
                                            verticalAlignment: Text.AlignVCenter
                                            text: L.of("view_albums")
                                            size: 15
                                            font.bold: true
                                        }
                                        Repeater {
                                            model: matchesHeader.matches.albums
                                            GroupRow {
                                                id: albumMatch
                                                required property var modelData
                                                objectName: "albumMatch"
                                                width: parent.width
                                                name: albumMatch.modelData.title
                                                detail: albumMatch.modelData.variousArtists ? L.of("various_artists")
                                                        : albumMatch.modelData.artist.length > 0 ? albumMatch.modelData.artist : L.of("unknown_artist")
                                                cover: albumMatch.modelData.cover
                                                icon: "album"
                                                // The header, with the screen (reached through the row's parent).
                                                readonly property var column: albumMatch.parent
                                                onTapped: albumMatch.column.owner.openGroupRequested({ kind: "album", name: albumMatch.modelData.title, artist: albumMatch.modelData.artist,
                                                                                      variousArtists: albumMatch.modelData.variousArtists })
                                            }
                                        }
                                        VText {
                                            visible: (matchesHeader.matches.artists.length > 0 || matchesHeader.matches.albums.length > 0)
                                                     && matchesHeader.owner.controller.localSongs.count > 0
                                            x: 16
                                            height: 36
                                            verticalAlignment: Text.AlignVCenter
                                            text: L.of("view_songs")
                                            size: 15
                                            font.bold: true
                                        }
                                    }
                                    delegate: LocalSongTile {
                                        width: ListView.view.width
                                        song: model.song
                                        highlighted: model.songId === controller.playingId
                                        liked: model.liked
                                        onTapped: controller.playRow(SearchScreenController.Library, index)
                                        onLikeToggled: controller.likeRow(SearchScreenController.Library, index)
                                        onAddToPlaylistRequested: controller.addRowToPlaylist(SearchScreenController.Library, index)
                                    }
                                    footer: Item { width: 1; height: 16 }
                                    ScrollBar.vertical: ScrollBar {}
                                }
                                VText {
                                    objectName: "libraryNoResults"
                                    anchors.centerIn: parent
                                    visible: !controller.libraryLoading && controller.localSongs.count === 0
                                             && groupMatches.artists.length === 0 && groupMatches.albums.length === 0
                                    text: L.of("no_results")
                                    color: "#9e9e9e"
                                    size: 15
                                }
                            }

                            // Server
                            Item {
                                id: serverBody
                                objectName: "serverBody"
                                anchors.fill: parent
                                visible: controller.mode === SearchScreenController.Server

                                ProgressRing {
                                    objectName: "serverLoading"
                                    anchors.centerIn: parent
                                    visible: controller.serverLoading
                                    color: screen.accent
                                }
                                LoadFailureView {
                                    objectName: "serverFailure"
                                    anchors.centerIn: parent
                                    visible: !controller.serverLoading && controller.serverError
                                    text: L.of("server_unreachable")
                                    onRefresh: controller.refreshServer()
                                }
                                KeyList {
                                    objectName: "serverList"
                                    Accessible.name: L.of("a11y_results_server")
                                    anchors.fill: parent
                                    clip: true
                                    visible: !controller.serverLoading && !controller.serverError && controller.serverSongs.count > 0
                                    reuseItems: true
                                    model: controller.serverSongs
                                    delegate: SongTile {
                                        width: ListView.view.width
                                        song: model.song
                                        highlighted: model.songId === controller.playingId
                                        downloaded: model.downloaded
                                        downloading: model.downloading
                                        liked: model.liked
                                        hasDownloadAction: true
                                        onTapped: controller.playRow(SearchScreenController.Server, index)
                                        onDownloadRequested: controller.downloadRow(SearchScreenController.Server, index)
                                        onLikeToggled: controller.likeRow(SearchScreenController.Server, index)
                                        onAddToPlaylistRequested: controller.addRowToPlaylist(SearchScreenController.Server, index)
                                    }
                                    footer: Item { width: 1; height: 16 }
                                    ScrollBar.vertical: ScrollBar {}
                                }
                                VText {
                                    objectName: "serverEmpty"
                                    anchors.centerIn: parent
                                    visible: !controller.serverLoading && !controller.serverError && controller.serverSongs.count === 0
                                    text: L.of("server_empty")
                                    color: "#9e9e9e"
                                    size: 15
                                }
                            }

                            // YouTube Music
                            Item {
                                id: ytBody
                                objectName: "ytBody"
                                anchors.fill: parent
                                visible: controller.mode === SearchScreenController.YouTubeMusic

                                ProgressRing {
                                    objectName: "ytLoading"
                                    anchors.centerIn: parent
                                    visible: controller.ytLoading
                                    color: screen.accent
                                }
                                LoadFailureView {
                                    objectName: "ytFailure"
                                    anchors.centerIn: parent
                                    visible: !controller.ytLoading && controller.ytError
                                    text: L.of("yt_unreachable")
                                    onRefresh: controller.refreshYt()
                                }
                                KeyList {
                                    objectName: "ytList"
                                    Accessible.name: L.of("a11y_results_youtube")
                                    anchors.fill: parent
                                    clip: true
                                    visible: !controller.ytLoading && !controller.ytError && controller.ytResults.count > 0
                                    reuseItems: true
                                    model: controller.ytResults
                                    delegate: SongTile {
                                        width: ListView.view.width
                                        song: model.song
                                        highlighted: model.songId === controller.playingId
                                        downloaded: model.downloaded
                                        downloading: model.downloading
                                        liked: model.liked
                                        hasDownloadAction: true
                                        onTapped: controller.playRow(SearchScreenController.YouTubeMusic, index)
                                        onDownloadRequested: controller.downloadRow(SearchScreenController.YouTubeMusic, index)
                                        onLikeToggled: controller.likeRow(SearchScreenController.YouTubeMusic, index)
                                        onAddToPlaylistRequested: controller.addRowToPlaylist(SearchScreenController.YouTubeMusic, index)
                                    }
                                    footer: Item { width: 1; height: 16 }
                                    ScrollBar.vertical: ScrollBar {}
                                }
                                VText {
                                    objectName: "ytHint"
                                    anchors.centerIn: parent
                                    width: parent.width - 64
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    visible: !controller.ytLoading && !controller.ytError && controller.ytResults.count === 0
                                    text: screen.searchText.trim().length > 0 ? L.of("no_results") : L.of("yt_search_hint")
                                    color: "#9e9e9e"
                                    size: 15
                                }
                            }
                        }
                    }
                }

                AddToPlaylistSheet {
                    id: addSheet
                    objectName: "addToPlaylist"
                    services: controller.services
                    onMessage: (text) => snack.show(text)
                }
                Connections {
                    target: controller
                    function onPlaylistSheetRequested(songId) { addSheet.show(songId) }
                }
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
