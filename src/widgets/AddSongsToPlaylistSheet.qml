import QtQuick
import QtQuick.Layouts
import Virel

// "Add Song": a tall sheet with every song of the library and a tick box per song; the button
// adds the ticked songs in the order they were ticked. `done` fires when the sheet has closed.
Item {
    id: root
    // The root's services (AppRoot.services).
    property alias services: picker.services
    property string playlistId
    readonly property alias picker: picker
    signal message(string text)
    signal done()

    readonly property color accent: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"

    function show(id) {
        root.playlistId = id
        picker.openLibrary()
    }

    PlaylistPicker {
        id: picker
        sheetOpen: sheet.opened
        onLibrarySongsReady: sheet.open()
        onSongsAdded: sheet.close()
        onMessage: (text) => root.message(text)
    }

    BottomSheet {
        id: sheet
        objectName: "addSongsSheet"
        title: L.of("add_song")
        initialFocus: list
        topPadding: 0
        maxHeight: parent ? parent.height : 800
        wantedHeight: parent ? parent.height * 0.7 : 500
        onClosed: root.done()

        contentItem: ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 0
                Icon { name: "playlist_add"; size: 24; color: root.accent }
                Item { Layout.preferredWidth: 8 }
                VText {
                    Layout.fillWidth: true
                    text: L.of("add_song")
                    size: 18
                    font.bold: true
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#3a3a3a" }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                VText {
                    visible: picker.librarySongs.count === 0
                    anchors.centerIn: parent
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    text: L.of("playlist_empty")
                    color: "#9e9e9e"
                    size: 14
                    wrapMode: Text.Wrap
                }
                ListView {
                    id: list
                    objectName: "librarySongList"
                    anchors.fill: parent
                    visible: picker.librarySongs.count > 0
                    clip: true
                    model: picker.librarySongs
                    // One Tab stop: the arrows move between the songs, Space ticks one.
                    activeFocusOnTab: true
                    delegate: FocusScope {
                        width: ListView.view.width
                        height: 60
                        focus: ListView.isCurrentItem
                        MouseArea {
                            anchors.fill: parent
                            onClicked: picker.toggle(model.songId)
                        }
                        TickBox {
                            id: box
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            checked: model.marked
                            accent: root.accent
                            focus: true
                            activeFocusOnTab: false
                            accessibleName: L.of("a11y_song_row", { title: model.song.title, artist: model.song.artist })
                            onToggled: (on) => picker.setTicked(model.songId, on)
                        }
                        Column {
                            anchors.left: box.right
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            VText {
                                width: parent.width
                                text: model.song.title
                                size: 15
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            VText {
                                width: parent.width
                                text: model.song.artist
                                color: "#9e9e9e"
                                size: 13
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#3a3a3a" }
            FilledButton {
                objectName: "addSelectedButton"
                Layout.fillWidth: true
                Layout.margins: 16
                icon: "check"
                text: L.of("add_song") + " (" + picker.selectedCount + ")"
                enabled: picker.selectedCount > 0
                onClicked: picker.addSelected(root.playlistId)
            }
        }
    }
}
