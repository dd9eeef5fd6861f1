import QtQuick
import QtQuick.Layouts
import Virel

// "Add to playlist": a bottom sheet listing the playlists (the song count as a bare number)
// under a "New Playlist" row. Choosing a playlist adds the song and tells "Added to ...";
// the new-playlist row goes through the create dialog. `done` fires once the sheet has closed
// and its work is finished (also when it was dismissed).
Item {
    id: root
    // The root's services (AppRoot.services).
    property alias services: picker.services
    property string songId
    // Several songs at once (an album's): added together, with no new-playlist row.
    property var songIds: []
    readonly property bool several: songIds.length > 1
    signal message(string text)
    signal done()

    readonly property color accent: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    // The user chose a row: the sheet closes, and `done` waits for that row's work.
    property bool chose: false

    function show(id) {
        root.songIds = Array.isArray(id) ? id : [id]
        root.songId = root.songIds.length > 0 ? root.songIds[0] : ""
        picker.openPlaylists()
    }

    PlaylistPicker {
        id: picker
        onPlaylistsReady: sheet.open()
        onMessage: (text) => root.message(text)
        onFinished: root.done()
    }
    CreatePlaylistDialog {
        id: createDialog
        services: picker.services
        songId: root.songId
        onMessage: (text) => root.message(text)
        onDone: root.done()
    }

    BottomSheet {
        id: sheet
        objectName: "addToPlaylistSheet"
        title: L.of("add_to_playlist")
        initialFocus: root.several ? list : newPlaylistRow
        onAboutToShow: root.chose = false
        onClosed: if (!root.chose) root.done()

        contentItem: ColumnLayout {
            spacing: 0
            VText {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 8
                text: L.of("add_to_playlist")
                size: 18
                font.bold: true
            }
            SheetRow {
                id: newPlaylistRow
                objectName: "newPlaylistRow"
                visible: !root.several
                Layout.fillWidth: true
                icon: "add"
                iconColor: root.accent
                title: L.of("new_playlist")
                onClicked: {
                    root.chose = true
                    sheet.close()
                    createDialog.open()
                }
            }
            VText {
                visible: picker.playlists.length === 0
                Layout.fillWidth: true
                Layout.margins: 24
                text: L.of("playlist_empty")
                color: "#9e9e9e"
                size: 14
                wrapMode: Text.Wrap
            }
            ListView {
                id: list
                objectName: "playlistList"
                visible: picker.playlists.length > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: picker.playlists
                delegate: SheetRow {
                    width: ListView.view.width
                    icon: "queue_music"
                    title: modelData.name
                    subtitle: String(modelData.songCount)
                    onClicked: {
                        root.chose = true
                        sheet.close()
                        if (root.several)
                            picker.addSongsTo(modelData.id, root.songIds)
                        else
                            picker.addToPlaylist(modelData.id, modelData.name, root.songId)
                    }
                }
            }
            Item { Layout.preferredHeight: 8 }
        }
    }
}
