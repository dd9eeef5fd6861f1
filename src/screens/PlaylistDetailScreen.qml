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
            objectName: "playlistSongs"
            Accessible.name: L.of("a11y_playlist_songs", { name: controller.name })
            anchors.fill: parent
            clip: true
            visible: !controller.loading && controller.songs.count > 0
            reuseItems: true
            model: controller.songs
            delegate: SongTile {
                width: ListView.view.width
                song: model.song
                highlighted: model.songId === controller.playingId
                liked: model.marked
                hasRemoveAction: true
                onTapped: controller.play(index)
                onLikeToggled: controller.toggleLike(index)
                onAddToPlaylistRequested: addSheet.show(model.songId)
                onRemoveRequested: controller.removeAt(index)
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
