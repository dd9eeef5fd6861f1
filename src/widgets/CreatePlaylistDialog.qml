import QtQuick
import Virel

// "New Playlist": asks for a name and creates an empty playlist (the store names a blank
// one). With a `songId`, the song is added to the new playlist and "Added to ..." is told.
// `done` fires when the dialog has closed and its work is finished, also after a cancel.
Item {
    id: root
    // The root's services (AppRoot.services).
    property alias services: picker.services
    property string songId
    signal message(string text)
    signal created(string playlistId, string name)
    signal done()

    function open() { dialog.open() }

    PlaylistPicker {
        id: picker
        onMessage: (text) => root.message(text)
        onCreated: (playlistId, name) => root.created(playlistId, name)
        onFinished: root.done()
    }
    NameDialog {
        id: dialog
        objectName: "createPlaylistDialog"
        title: L.of("new_playlist")
        confirmText: L.of("create")
        onSubmitted: (text) => picker.createPlaylist(text, root.songId)
        onCancelled: root.done()
    }
}
