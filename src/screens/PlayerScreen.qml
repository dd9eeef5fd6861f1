import QtQuick
import QtQuick.Layouts
import Virel

// The full-screen player: blurred cover (or accent gradient) behind a shade, the cover,
// titles, seek and volume sliders with times, and the playback controls.
Item {
    id: page
    // The root's services (AppRoot.services): the player, the theme controller (its cover-art
    // switch and accent) and the library whose likes the heart shows.
    property alias services: controller.services
    readonly property PlayerService player: services ? services.player : null
    readonly property ThemeController themeController: services ? services.theme : null
    signal closeRequested()
    signal addToPlaylistRequested(string songId)

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor
                                          : themeController ? themeController.accentColor : "#1db954"
    readonly property real tileRadius: theme ? theme.tileRadius : 8
    readonly property var song: player && player.hasCurrent ? player.current : null
    // The up-next list is open over the page.
    property bool queueShown: false
    readonly property alias controller: controller

    PlayerScreenController {
        id: controller
        onAddToPlaylistRequested: (songId) => page.addToPlaylistRequested(songId)
    }
    Component.onCompleted: controller.open()
    Accessible.role: Accessible.Pane
    Accessible.name: L.of("a11y_player_page")

    // Closes the up-next list when it is open over the page, the focus back on its button
    // (Esc closes the topmost layer only). True when it was open.
    function closeLayer() {
        if (!queueShown)
            return false
        queueShown = false
        queueButton.forceActiveFocus()
        return true
    }

    Rectangle {
        anchors.fill: parent
        color: "#121212"
    }

    // With no current song: a plain page.
    VText {
        anchors.centerIn: parent
        visible: !controller.hasSong
        text: L.of("nothing_playing")
        color: "#9e9e9e"
        size: 16
    }

    Item {
        id: content
        anchors.fill: parent
        visible: controller.hasSong
        // While the up-next list is open over the page, it is all of the page a reader meets.
        ReaderCover { item: content; kept: page.queueShown ? queueView : null }

        // 1. The bottom layer: blurred cover or the accent gradient.
        Rectangle {
            objectName: "fallbackGradient"
            readonly property color topColor: controller.fallbackTop
            anchors.fill: parent
            visible: !backdrop.showingPicture
            gradient: Gradient {
                GradientStop { position: 0.0; color: controller.fallbackTop }
                GradientStop { position: 1.0; color: "#121212" }
            }
        }
        Backdrop {
            id: backdrop
            objectName: "backdrop"
            anchors.fill: parent
            source: controller.backdropShown ? controller.coverSource : ""
        }
        // 2. The shade.
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#66000000" }
                GradientStop { position: 0.65; color: "#cc121212" }
                GradientStop { position: 1.0; color: "#ff121212" }
            }
        }

        // 3. The content, scrolling when the page is too short for it.
        Flickable {
            id: scroller
            anchors.fill: parent
            // Under the up-next list: out of the keyboard's way (and, by the cover above, the
            // reader's).
            enabled: !page.queueShown
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            FocusInView { flickable: scroller }

            readonly property real coverSize: controller.coverSize(height)

            ColumnLayout {
                id: column
                width: scroller.width
                height: scroller.contentHeight
                spacing: 0

                // Header row.
                RowLayout {
                    Layout.fillWidth: true
                    IconButton {
                        objectName: "closePlayerButton"
                        Accessible.name: L.of("a11y_close_player")
                        icon: "keyboard_arrow_down"
                        iconSize: 32
                        color: "white"
                        onClicked: page.closeRequested()
                    }
                    VText {
                        objectName: "playerHeader"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "VIREL MUSIC"
                        color: page.accent
                        size: 11
                        font.weight: Font.DemiBold
                        font.letterSpacing: 2
                    }
                    Item { Layout.preferredWidth: 48 }
                }
                Item { Layout.preferredHeight: 8 }
                Item { Layout.fillHeight: true }

                // The cover.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    Layout.preferredWidth: scroller.coverSize
                    Layout.preferredHeight: scroller.coverSize

                    RoundedGlow {
                        anchors.fill: coverBox
                        anchors.margins: -margin
                        shapeSize: Qt.size(coverBox.width, coverBox.height)
                        glowRadius: 30
                        spread: 0.15
                        cornerRadius: page.tileRadius + glowRadius
                        color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.45)
                    }
                    RoundedShadow {
                        anchors.fill: coverBox
                        anchors.margins: -margin
                        cornerRadius: page.tileRadius
                        verticalOffset: 14
                        radius: 30
                        samples: 41
                        color: Qt.rgba(0, 0, 0, 0.6)
                    }
                    Item {
                        id: coverBox
                        anchors.fill: parent
                        // Diagonal: the accent at the top left, 35 % towards black at the bottom right.
                        DiagonalFill {
                            anchors.fill: parent
                            radius: page.tileRadius
                            from: page.accent
                            to: Qt.rgba(page.accent.r * 0.65, page.accent.g * 0.65, page.accent.b * 0.65, 1)
                        }
                        Artwork {
                            objectName: "coverArtwork"
                            visible: controller.backdropShown
                            anchors.fill: parent
                            source: controller.backdropShown ? controller.coverSource : ""
                            size: scroller.coverSize
                            radius: page.tileRadius
                        }
                        Icon {
                            objectName: "coverNote"
                            anchors.centerIn: parent
                            visible: !controller.backdropShown
                            name: "music_note"
                            size: 90
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                    }
                }
                Item { Layout.fillHeight: true }

                // Title row.
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        // A library song's title opens its album's page, its artist its artist's.
                        LinkText {
                            objectName: "playerTitle"
                            Layout.fillWidth: true
                            enabled: page.song !== null && !page.song.isRemote
                            accessibleName: text + ", " + L.of("a11y_open_album")
                            onActivated: AppRoot.goToAlbum(page.song.id)
                            text: page.song ? page.song.title : ""
                            size: 22
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        LinkText {
                            objectName: "playerArtist"
                            Layout.fillWidth: true
                            enabled: page.song !== null && !page.song.isRemote
                            accessibleName: text + ", " + L.of("a11y_open_artist")
                            onActivated: AppRoot.goToArtist(page.song.id)
                            text: page.song ? page.song.artist : ""
                            color: "#b3b3b3"
                            size: 16
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    IconButton {
                        objectName: "playerAddButton"
                        Accessible.name: L.of("a11y_player_add_to_playlist")
                        icon: "add_circle"
                        iconSize: 28
                        color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.9)
                        onClicked: controller.addToPlaylist()
                    }
                }
                Item { Layout.preferredHeight: 16 }

                AccentSlider {
                    objectName: "seekSlider"
                    Accessible.name: L.of("a11y_player_position", { position: controller.positionText, duration: controller.durationText })
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    // In steps of whole pixels of the track: a position that moves less draws nothing.
                    value: availableWidth > 0 ? Math.round(controller.progress * availableWidth) / availableWidth
                                              : controller.progress
                    trackHeight: 3
                    thumbRadius: 7
                    inactiveOpacity: 0.24
                    haloOpacity: 0.15
                    onMoved: controller.seekTo(value)
                }
                RowLayout {
                    Layout.fillWidth: true
                    VText { text: controller.positionText; color: "#b3b3b3"; size: 12 }
                    Item { Layout.fillWidth: true }
                    VText { text: controller.durationText; color: "#b3b3b3"; size: 12 }
                }
                Item { Layout.preferredHeight: 8 }

                // Volume row.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Icon {
                        name: RowLogic.volumeIcon(page.player ? page.player.volume : 1)
                        size: 20
                        color: "#b3b3b3"
                    }
                    AccentSlider {
                        objectName: "playerVolumeSlider"
                        Accessible.name: L.of("a11y_volume", { count: Math.round(value * 100) })
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: RowLogic.clampVolume(page.player ? page.player.volume : 1)
                        trackHeight: 3
                        thumbRadius: 7
                        inactiveOpacity: 0.24
                        haloOpacity: 0.15
                        onMoved: controller.setVolume(value)
                    }
                    VText { text: controller.volumeText; color: "#b3b3b3"; size: 12 }
                }
                Item { Layout.preferredHeight: 8 }

                // Control row.
                RowLayout {
                    Layout.fillWidth: true
                    IconButton {
                        objectName: "playerLikeButton"
                        Accessible.name: controller.liked ? L.of("a11y_unlike") : L.of("a11y_like")
                        Accessible.checkable: true
                        Accessible.checked: controller.liked
                        icon: controller.liked ? "favorite" : "favorite_border"
                        iconSize: 24
                        color: controller.liked ? page.accent : "#b3b3b3"
                        onClicked: controller.toggleFavorite()
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        objectName: "playerPreviousButton"
                        Accessible.name: L.of("a11y_previous_song")
                        icon: "skip_previous"
                        iconSize: 40
                        color: "white"
                        onClicked: controller.previous()
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        objectName: "playerPlayButton"
                        Accessible.name: page.player && page.player.isPlaying ? L.of("a11y_pause") : L.of("a11y_play")
                        icon: page.player && page.player.isPlaying ? "pause_circle_filled" : "play_circle_filled"
                        iconSize: 74
                        color: page.accent
                        onClicked: controller.togglePlay()
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        objectName: "playerNextButton"
                        Accessible.name: L.of("a11y_next_song")
                        icon: "skip_next"
                        iconSize: 40
                        color: "white"
                        onClicked: controller.next()
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        objectName: "playerPlaylistButton"
                        // The same action as the title row's button, which readers and Tab
                        // already meet there: read once, not a second stop.
                        Accessible.ignored: true
                        activeFocusOnTab: false
                        icon: "playlist_play"
                        iconSize: 24
                        color: page.accent
                        onClicked: controller.addToPlaylist()
                    }
                }
                Item { Layout.preferredHeight: 4 }

                // Mode row: shuffle, the up-next list, repeat (accent while active).
                RowLayout {
                    Layout.fillWidth: true
                    IconButton {
                        objectName: "shuffleButton"
                        readonly property bool active: controller.shuffle
                        Accessible.name: L.of("shuffle")
                        Accessible.checkable: true
                        Accessible.checked: active
                        icon: "shuffle"
                        iconSize: 24
                        color: active ? page.accent : "#b3b3b3"
                        tooltip: L.of("shuffle")
                        onClicked: controller.toggleShuffle()
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        id: queueButton
                        objectName: "queueButton"
                        Accessible.name: L.of("up_next")
                        Accessible.checkable: true
                        Accessible.checked: page.queueShown
                        icon: "queue_music"
                        iconSize: 24
                        color: page.queueShown ? page.accent : "#b3b3b3"
                        tooltip: L.of("up_next")
                        onClicked: {
                            // Opened from the keyboard: the focus goes into the list.
                            const fromKeys = activeFocus
                            page.queueShown = !page.queueShown
                            if (fromKeys && page.queueShown)
                                queueView.focusList()
                        }
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        objectName: "repeatButton"
                        readonly property string mode: controller.repeatMode
                        Accessible.name: L.of("repeat_" + mode)
                        icon: mode === "one" ? "repeat_one" : "repeat"
                        iconSize: 24
                        color: mode === "off" ? "#b3b3b3" : page.accent
                        tooltip: L.of("repeat_" + mode)
                        onClicked: controller.cycleRepeat()
                    }
                }
                Item { Layout.preferredHeight: 8 }
            }
        }

        QueueView {
            id: queueView
            objectName: "queueView"
            anchors.fill: parent
            visible: page.queueShown
            controller: page.controller
            accent: page.accent
            onCloseRequested: page.closeLayer()
            // The page under it leaves the keyboard's and the reader's order while it is open.
        }
    }
}
