import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import Virel

// The application window: the caption on top of every page; the home page holds the
// selected tab's screen, the mini player and the floating navigation bar; other pages (the
// full-screen player, a playlist) are pushed over it.
Window {
    id: window
    width: 1100
    height: 760
    minimumWidth: 420
    minimumHeight: 560
    visible: true
    title: "Virel Music"
    flags: Qt.Window | Qt.FramelessWindowHint

    readonly property var theme: look
    readonly property var player: AppRoot.player
    color: theme.pageColor

    // The theme the views follow, its colours animated.
    AnimatedTheme {
        id: look
        source: AppRoot.theme
    }

    Component.onCompleted: {
        AppThemeScope.theme = look
        LocaleScope.controller = AppRoot.locale
        AppRoot.firstShown()
    }

    // The tabs' library loads start once the first frame is on screen. The Downloads tab's
    // folder sync goes first: it is the one that tells how many songs it added.
    property bool screensStarted: false
    onFrameSwapped: {
        if (screensStarted)
            return
        screensStarted = true
        downloadsScreen.controller.start()
        homeScreen.controller.start()
        searchScreen.controller.start()
    }

    function openPlayer() {
        if (player && player.hasCurrent && pages.depth === 1)
            pages.push(playerPage)
    }

    WindowTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 2
    }

    StackView {
        id: pages
        objectName: "pages"
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        initialItem: homePage
    }

    Component {
        id: playerPage
        PlayerScreen {
            player: window.player
            onCloseRequested: pages.pop()
            onAddToPlaylistRequested: (songId) => playerPicker.show(songId)
        }
    }

    Component {
        id: playlistPage
        PlaylistDetailScreen {
            settings: AppRoot.settings
            downloads: AppRoot.downloads
            player: AppRoot.player
            locale: AppRoot.locale
            onClosed: { pages.pop(); homeScreen.reload() }
        }
    }

    AddToPlaylistSheet {
        id: playerPicker
        settings: AppRoot.settings
        locale: AppRoot.locale
        onMessage: (text) => snack.show(text)
    }

    Item {
        id: homePage

        StackLayout {
            id: tabs
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: bottomBar.top
            currentIndex: AppRoot.selectedTab
            HomeScreen {
                id: homeScreen
                objectName: "homeScreen"
                autoStart: false
                settings: AppRoot.settings
                downloads: AppRoot.downloads
                player: AppRoot.player
                profiles: AppRoot.profiles
                locale: AppRoot.locale
                onOpenPlaylistRequested: (playlistId) => pages.push(playlistPage, { playlistId: playlistId })
            }
            SearchScreen {
                id: searchScreen
                objectName: "searchScreen"
                autoStart: false
                settings: AppRoot.settings
                downloads: AppRoot.downloads
                player: AppRoot.player
                profiles: AppRoot.profiles
                locale: AppRoot.locale
                searchText: AppRoot.searchText
                onSearchTextEdited: (text) => AppRoot.searchText = text
            }
            DownloadsScreen {
                id: downloadsScreen
                objectName: "downloadsScreen"
                autoStart: false
                settings: AppRoot.settings
                downloads: AppRoot.downloads
                player: AppRoot.player
                profiles: AppRoot.profiles
                locale: AppRoot.locale
            }
            PlaceholderPage { title: AppRoot.navItems[3].label }
        }

        Column {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            NowPlayingBar {
                id: miniPlayer
                objectName: "miniPlayer"
                width: parent.width
                song: window.player && window.player.hasCurrent ? window.player.current : null
                playing: window.player ? window.player.isPlaying : false
                position: window.player ? window.player.position : 0
                duration: window.player ? window.player.duration : 0
                volume: window.player ? window.player.volume : 1
                onVolumeChangeRequested: (value) => AppRoot.setVolume(value)
                onToggleRequested: AppRoot.togglePlay()
                onNextRequested: AppRoot.next()
                onOpenRequested: window.openPlayer()
            }
            VirelNavBar {
                id: navBar
                width: parent.width
                items: AppRoot.navItems
                currentIndex: AppRoot.selectedTab
                navTheme: window.theme.navTheme
                searchText: AppRoot.searchText
                searchHint: L.of("search_hint")
                onTapped: (index) => AppRoot.selectedTab = index
                onSearchTextEdited: (text) => AppRoot.searchText = text
            }
        }
    }

    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
    }
    Connections {
        target: AppRoot
        function onPlaybackErrorShown(message) { snack.show(message) }
        function onOpenPlayerRequested() { window.openPlayer() }
        function onHomePageRequested() { pages.pop(null) }
    }
}
