import QtQuick
import QtQuick.Controls
import Virel

// The Downloads tab: the local library with scan, import, play, like, add to playlist and
// delete. Give it the services; it scans once when it is created.
// No fill of its own: the window behind paints the same page colour, and a second page-sized
// fill is the most expensive thing a frame draws under software OpenGL.
Item {
    id: screen
    // The root's services (AppRoot.services).
    property alias services: controller.services
    readonly property alias controller: controller

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"

    DownloadsScreenController {
        id: controller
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
        sourceComponent: Component {
            Item {
                ScreenTopBar {
                    id: topBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    title: L.of("downloads_title")
                    SortChooser {
                        Accessible.name: L.of("a11y_sort_songs")
                        visible: controller.songs.count > 1
                        order: controller.sortOrder
                        onChosen: (order) => controller.chooseSortOrder(order)
                    }
                    Item {
                        width: 40
                        height: 40
                        IconButton {
                            objectName: "scanButton"
                            Accessible.name: L.of("scan_folder_tooltip")
                            anchors.centerIn: parent
                            visible: !controller.scanning
                            icon: "refresh"
                            iconSize: 24
                            tooltip: L.of("scan_folder_tooltip")
                            onClicked: controller.startScan()
                        }
                        ProgressRing {
                            objectName: "scanRing"
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: L.of("a11y_scanning")
                            anchors.centerIn: parent
                            visible: controller.scanning
                            size: 18
                            stroke: 2
                            color: screen.accent
                        }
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
                        color: screen.accent
                    }
                    KeyList {
                        id: list
                        objectName: "downloadsList"
                        Accessible.name: L.of("a11y_downloaded_songs")
                        anchors.fill: parent
                        // The floating button stands below the list, not over its last rows'
                        // buttons: every row can be scrolled clear of it.
                        anchors.bottomMargin: importButton.height + 24
                        clip: true
                        visible: !controller.loading && controller.songs.count > 0
                        reuseItems: true
                        model: controller.songs
                        delegate: LocalSongTile {
                            width: ListView.view.width
                            song: model.song
                            highlighted: model.songId === controller.playingId
                            liked: model.marked
                            hasDeleteAction: true
                            onTapped: controller.play(index)
                            onLikeToggled: controller.toggleLike(model.songId)
                            onAddToPlaylistRequested: addSheet.show(model.songId)
                            onDeleteRequested: deleteDialog.ask(model.song)
                        }
                        footer: Item { width: 1; height: 16 }
                        ScrollBar.vertical: ScrollBar {}
                    }
                    EmptyView {
                        objectName: "emptyView"
                        anchors.centerIn: parent
                        visible: !controller.loading && controller.songs.count === 0
                        title: L.of("empty_title")
                        text: L.of("empty_downloads_sub")
                        buttonText: L.of("add_song")
                        onButtonClicked: controller.startImport()
                    }
                }

                FilledButton {
                    id: importButton
                    objectName: "importButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    floating: true
                    icon: "add"
                    busy: controller.importing
                    enabled: !controller.importing
                    text: controller.importing ? L.of("adding") : L.of("add_from_device")
                    onClicked: controller.startImport()
                }

                ConfirmDialog {
                    id: deleteDialog
                    objectName: "deleteSongDialog"
                    property string songId
                    function ask(song) {
                        songId = song.id
                        text = L.of("delete_song_confirm", { title: song.title })
                        open()
                    }
                    title: L.of("delete_song_title")
                    confirmText: L.of("delete")
                    onAnswered: (yes) => { if (yes) controller.deleteSong(songId) }
                }
                AddToPlaylistSheet {
                    id: addSheet
                    objectName: "addToPlaylist"
                    services: controller.services
                    onMessage: (text) => snack.show(text)
                }
            }
        }
    }

    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 88  // above the floating button
    }
}
