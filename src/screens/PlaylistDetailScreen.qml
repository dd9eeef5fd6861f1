import QtQuick
import QtQuick.Controls
import Virel

// The page of one playlist, opened over the tabs with a playlist id. `closed` asks the page
// stack to close it (the back arrow, or after the playlist was deleted).
Rectangle {
    id: screen
    // The root's services (AppRoot.services).
    property alias services: controller.services
    property alias playlistId: controller.playlistId
    readonly property alias controller: controller
    signal closed()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    color: theme ? theme.pageColor : "#121212"

    PlaylistDetailController {
        id: controller
        onMessage: (text) => snack.show(text)
        onCloseRequested: screen.closed()
    }
    Component.onCompleted: controller.start()

    Accessible.role: Accessible.Pane
    Accessible.name: controller.name

    ScreenTopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: controller.name
        backButton: true
        onBack: screen.closed()
        IconButton {
            objectName: "exportButton"
            Accessible.name: L.of("export_playlist")
            icon: "ios_share"
            iconSize: 24
            tooltip: L.of("export_playlist")
            onClicked: if (controller.hasPlaylist) controller.exportPlaylist()
        }
        IconButton {
            objectName: "renameButton"
            Accessible.name: L.of("rename_playlist_tooltip")
            icon: "edit"
            iconSize: 24
            tooltip: L.of("rename_playlist_tooltip")
            onClicked: if (controller.hasPlaylist) renameDialog.open()
        }
        IconButton {
            objectName: "deleteButton"
            Accessible.name: L.of("delete_playlist_tooltip")
            icon: "delete"
            iconSize: 24
            color: "#f44336"
            tooltip: L.of("delete_playlist_tooltip")
            onClicked: if (controller.hasPlaylist) deleteDialog.open()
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
            id: songList
            objectName: "playlistSongs"
            // The row being dragged by its handle and where it would land (-1 while none).
            property int dragFrom: -1
            property int dragTo: -1
            property real dragStartY: 0
            readonly property string playingId: controller.playingId
            function landingRow(y, rowHeight) {
                return Math.max(0, Math.min(count - 1, Math.floor(y / Math.max(1, rowHeight))))
            }
            function endDrag(drop) {
                const from = dragFrom
                const to = dragTo
                const item = itemAtIndex(from)
                dragFrom = -1
                dragTo = -1
                if (item) item.y = dragStartY
                if (drop && from >= 0 && to >= 0 && from !== to) moveRow(from, to)
            }
            function moveRow(from, to) {
                if (to < 0 || to >= count || from === to) return
                controller.moveRow(from, to)
                currentIndex = to
            }
            function moveByKey(event, from, to) {
                if ((event.modifiers & ~Qt.KeypadModifier) !== Qt.AltModifier) {
                    event.accepted = false
                    return
                }
                moveRow(from, to)
                event.accepted = true
            }
            Accessible.name: L.of("a11y_playlist_songs", { name: controller.name })
            anchors.fill: parent
            clip: true
            visible: !controller.loading && controller.songs.count > 0
            reuseItems: true
            model: controller.songs
            interactive: dragFrom < 0
            delegate: SongTile {
                id: row
                required property int index
                required song
                required property string songId
                required property bool marked
                // The list, with the drag's state and the move (reached through the row).
                readonly property var list: ListView.view
                width: ListView.view.width
                highlighted: row.songId === row.list.playingId
                liked: row.marked
                hasRemoveAction: true
                onTapped: controller.play(index)
                onLikeToggled: controller.toggleLike(index)
                onAddToPlaylistRequested: addSheet.show(row.songId)
                onRemoveRequested: controller.removeAt(index)
                z: row.list.dragFrom === row.index ? 2 : 0
                // Alt with the up or down arrow moves the row, as in the up-next list (Ctrl with them is the
                // volume); the plain arrows move the focus.
                Keys.onUpPressed: (event) => row.list.moveByKey(event, row.index, row.index - 1)
                Keys.onDownPressed: (event) => row.list.moveByKey(event, row.index, row.index + 1)

                // Where the dragged row will land.
                Rectangle {
                    visible: row.list.dragFrom >= 0 && row.list.dragFrom !== row.index && row.list.dragTo === row.index
                    anchors.left: parent.left
                    anchors.right: parent.right
                    y: row.list.dragTo > row.list.dragFrom ? parent.height - 1 : -1
                    height: 2
                    color: row.accent
                }

                trailing: [
                    Item {
                        objectName: "moveHandle" + row.index
                        width: 40
                        height: parent ? parent.height : 52
                        Accessible.role: Accessible.Button
                        Accessible.name: L.of("a11y_move_song", { title: row.song ? row.song.title : "" })
                        Accessible.description: L.of("a11y_move_keys")
                        Accessible.onIncreaseAction: row.list.moveRow(row.index, row.index + 1)
                        Accessible.onDecreaseAction: row.list.moveRow(row.index, row.index - 1)
                        Icon {
                            anchors.centerIn: parent
                            name: "drag_handle"
                            size: 22
                            color: row.list.dragFrom === row.index ? row.accent : "#b3b3b3"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.SizeVerCursor
                            preventStealing: true
                            drag.target: row
                            drag.axis: Drag.YAxis
                            onPressed: {
                                row.list.dragFrom = row.index
                                row.list.dragTo = row.index
                                row.list.dragStartY = row.y
                            }
                            onPositionChanged: {
                                if (row.list.dragFrom === row.index)
                                    row.list.dragTo = row.list.landingRow(row.y + row.height / 2, row.height)
                            }
                            onReleased: row.list.endDrag(true)
                            onCanceled: row.list.endDrag(false)
                        }
                    }
                ]
            }
            footer: Item { width: 1; height: 96 }
            ScrollBar.vertical: ScrollBar {}
        }
        EmptyView {
            objectName: "emptyView"
            anchors.centerIn: parent
            visible: !controller.loading && controller.songs.count === 0
            icon: "queue_music"
            iconSize: 80
            text: L.of("playlist_empty")
            buttonText: L.of("add_song")
            onButtonClicked: if (controller.hasPlaylist) addSongsSheet.show(controller.playlistId)
        }
    }

    FilledButton {
        objectName: "playAllButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: controller.songs.count > 0
        floating: true
        icon: "play_arrow"
        text: L.of("play_all")
        onClicked: controller.play(0)
    }

    NameDialog {
        id: renameDialog
        objectName: "renameDialog"
        title: L.of("rename_playlist_tooltip")
        confirmText: L.of("save")
        initialText: controller.name
        onSubmitted: (text) => controller.rename(text)
    }
    ConfirmDialog {
        id: deleteDialog
        objectName: "deletePlaylistDialog"
        title: L.of("delete_playlist_tooltip")
        text: L.of("playlist_delete_confirm", { name: controller.name })
        confirmText: L.of("delete")
        onAnswered: (yes) => { if (yes) controller.deletePlaylist() }
    }
    AddToPlaylistSheet {
        id: addSheet
        services: controller.services
        onMessage: (text) => snack.show(text)
    }
    AddSongsToPlaylistSheet {
        id: addSongsSheet
        objectName: "addSongs"
        services: controller.services
        onMessage: (text) => snack.show(text)
        onDone: controller.reload()
    }
    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 88  // above the floating button
    }
}
