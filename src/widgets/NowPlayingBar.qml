import QtQuick
import QtQuick.Layouts
import Virel

// The mini player above the navigation bar. With no current song it takes no space.
Rectangle {
    id: bar
    property var song: null            // Song or null
    property bool playing: false
    property real position: 0          // ms
    property real duration: 0          // ms
    property real volume: 1
    signal volumeChangeRequested(real value)
    signal toggleRequested()
    signal nextRequested()
    signal openRequested()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property real tileRadius: theme ? theme.tileRadius : 8
    readonly property bool hasSong: song !== null && song !== undefined

    visible: hasSong
    implicitHeight: hasSong ? content.implicitHeight + 8 : 0
    color: theme && theme.backgroundStyle === 1 ? "#101010" : "#181818"
    Behavior on color { ColorAnimation { duration: 200 } }

    // Tapping the bar outside its controls opens the player; so do Enter and Space on it, a
    // button named for the song in play whose description tells that it opens the player.
    Pressable {
        objectName: "miniPlayerOpen"
        anchors.fill: parent
        accessibleName: bar.hasSong ? L.of("a11y_now_playing", { title: bar.song.title, artist: bar.song.artist }) : ""
        Accessible.description: L.of("a11y_open_player")
        focusRing.outset: -2
        focusRing.cornerRadius: 0
        onActivated: bar.openRequested()
        MouseArea {
            anchors.fill: parent
            onClicked: bar.openRequested()
        }
    }

    // The 2-px line along the top edge, accent at 70 % fading out to the right.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.7) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Artwork {
                source: bar.hasSong ? RowLogic.miniPlayerCoverSource(bar.song.streamUrl, bar.song.coverUrl) : ""
                size: 44
                radius: bar.tileRadius
            }
            Item { Layout.preferredWidth: 10 }
            Column {
                Layout.fillWidth: true
                spacing: 0
                VText {
                    objectName: "miniTitle"
                    width: parent.width
                    text: bar.hasSong ? bar.song.title : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    size: 13
                    font.weight: Font.DemiBold
                    color: bar.accent
                }
                VText {
                    width: parent.width
                    text: bar.hasSong ? bar.song.artist : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    size: 11
                    color: "#9e9e9e"
                }
                Item { width: 1; height: 2 }
                // Progress line: display only.
                Rectangle {
                    objectName: "progressTrack"
                    width: parent.width
                    height: 2
                    radius: 1
                    color: Qt.rgba(1, 1, 1, 0.12)
                    Rectangle {
                        objectName: "progressFill"
                        height: parent.height
                        radius: 1
                        // In whole pixels: a position that moves less draws nothing.
                        width: Math.round(parent.width * RowLogic.progress(bar.position, bar.duration))
                        color: bar.accent
                    }
                }
            }
            IconButton {
                objectName: "playPauseButton"
                icon: bar.playing ? "pause_circle_filled" : "play_circle_filled"
                iconSize: 32
                color: "white"
                accessibleName: bar.playing ? L.of("a11y_pause") : L.of("a11y_play")
                onClicked: bar.toggleRequested()
            }
            IconButton {
                objectName: "nextButton"
                icon: "skip_next"
                iconSize: 26
                color: "white"
                accessibleName: L.of("a11y_next_song")
                onClicked: bar.nextRequested()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item { Layout.preferredWidth: 8 }
            Icon {
                name: RowLogic.volumeIcon(bar.volume)
                size: 16
                color: Qt.rgba(1, 1, 1, 0.54)
            }
            AccentSlider {
                objectName: "volumeSlider"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: RowLogic.clampVolume(bar.volume)
                thumbRadius: 6
                trackHeight: 2.5
                accessibleName: L.of("a11y_volume", { count: Math.round(value * 100) })
                onMoved: bar.volumeChangeRequested(value)
            }
            Item { Layout.preferredWidth: 8 }
        }
    }
}
