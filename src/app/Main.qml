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
    minimumWidth: 480
    minimumHeight: 600
    visible: true
    title: "Virel Music"
    flags: Qt.Window | Qt.FramelessWindowHint

    readonly property var theme: look
    readonly property PlayerService player: AppRoot.services.player
    color: theme.pageColor

    // The theme the views follow, its colours animated.
    AnimatedTheme {
        id: look
        source: AppRoot.services.theme
    }

    Component.onCompleted: {
        AppThemeScope.theme = look
        LocaleScope.controller = AppRoot.services.locale
        AppRoot.firstShown()
    }

    // The tabs' library loads start once the first frame is on screen, in the event loop's next
    // turn rather than inside the frame's own signal (a window drawn on the user-interface thread
    // ends its frame first). The Downloads tab's folder sync goes first: it is the one that tells
    // how many songs it added. Tabs not built yet start theirs too; their pages come later.
    property bool screensStarted: false
    property bool screensStarting: false
    onFrameSwapped: {
        if (screensStarting)
            return
        screensStarting = true
        Qt.callLater(window.startScreens)
    }
    function startScreens() {
        screensStarted = true
        AppRoot.restorePlayback()
        downloadsScreen.controller.start()
        homeScreen.controller.start()
        homeScreen.browser.start()
        settingsScreen.controller.start()
        searchScreen.controller.start()
    }

    function openPlayer() {
        if (player && player.hasCurrent && pages.depth === 1)
            window.openPage(playerPage)
    }

    function openAccount() { window.openPage(accountPage) }

    // --- Pages over the tabs, and where the focus goes back to ---
    // Where the focus was on each page when the one above it opened (by the lower page's depth).
    property var focusBelow: []
    function openPage(page, properties) {
        focusBelow[pages.depth - 1] = window.activeFocusItem
        pages.push(page, properties || {})
    }
    // Closes the topmost pushed page (the full-screen player, a playlist, an account page) and
    // gives the focus back to where it was before it opened. True when a page was closed.
    function closePage() {
        if (pages.depth <= 1 || pages.busy)
            return false
        const back = focusBelow[pages.depth - 2]
        focusBelow.length = pages.depth - 2
        pages.pop()
        if (back)
            back.forceActiveFocus()
        return true
    }
    // Back to the tabs without a page over them (the focus is placed by who asks).
    function closeAllPages() {
        focusBelow = []
        pages.pop(null)
    }

    // --- Keyboard, Esc and the mouse's back button ---
    // A text field with the typing focus keeps its keys (space, arrows with modifiers, digits).
    readonly property bool typing: activeFocusItem !== null && activeFocusItem.cursorPosition !== undefined
    // Whether a key with its modifiers is the window's: not while the control with the focus
    // uses it itself (a text field, a slider, a list, a button).
    function keyFree(focusItem, key, modifiers) { return !FocusKeys.takes(focusItem, key, modifiers) }

    // Closes the topmost layer: the page's own (the up-next list over the full-screen player),
    // else the topmost page. Open dialogs and sheets close themselves on Esc first: while one is
    // open the window's shortcuts are blocked. True when something was closed.
    function goBack() {
        const top = pages.currentItem
        if (top && typeof top.closeLayer === "function" && top.closeLayer())
            return true
        return window.closePage()
    }
    function openSearch() {
        window.closeAllPages()
        AppRoot.selectedTab = 1
        navBar.focusSearch()
    }

    // The window's keys, held by an item: an open dialog or sheet (a modal popup) blocks the
    // shortcuts of the items outside it, so Esc closes only the dialog or sheet.
    Item {
        objectName: "windowKeys"
        Shortcut { sequence: "Space"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Space, Qt.NoModifier); autoRepeat: false; onActivated: AppRoot.togglePlay() }
        Shortcut { sequence: "Ctrl+Right"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Right, Qt.ControlModifier); onActivated: AppRoot.next() }
        Shortcut { sequence: "Ctrl+Left"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Left, Qt.ControlModifier); onActivated: AppRoot.previous() }
        Shortcut { sequence: "Shift+Right"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Right, Qt.ShiftModifier); onActivated: AppRoot.seekBy(10000) }
        Shortcut { sequence: "Shift+Left"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Left, Qt.ShiftModifier); onActivated: AppRoot.seekBy(-10000) }
        Shortcut { sequence: "Ctrl+Up"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Up, Qt.ControlModifier); onActivated: AppRoot.changeVolumeBy(0.05) }
        Shortcut { sequence: "Ctrl+Down"; enabled: window.keyFree(window.activeFocusItem, Qt.Key_Down, Qt.ControlModifier); onActivated: AppRoot.changeVolumeBy(-0.05) }
        Shortcut { sequence: "Ctrl+F"; autoRepeat: false; onActivated: window.openSearch() }
        Repeater {
            model: 4
            Item {
                id: tabKey
                required property int index
                Shortcut {
                    sequence: "Ctrl+" + (tabKey.index + 1)
                    enabled: window.keyFree(window.activeFocusItem, Qt.Key_1 + tabKey.index, Qt.ControlModifier)
                    autoRepeat: false
                    onActivated: { window.closeAllPages(); AppRoot.selectedTab = tabKey.index }
                }
            }
        }
        Shortcut {
            sequence: "Esc"
            autoRepeat: false
            onActivated: {
                if (!window.goBack() && window.typing)
                    window.activeFocusItem.focus = false  // leaves the field
            }
        }
    }

    WindowTitleBar {
        id: titleBar
        objectName: "titleBar"
        Accessible.role: Accessible.TitleBar
        Accessible.name: window.title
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
    // A page opened over the tabs (or over another page) is all a reader meets, from its first
    // frame on: the pages under it stay drawn while it slides in.
    ReaderCover { item: pages; kept: pages.currentItem }

    Component {
        id: playerPage
        PlayerScreen {
            objectName: "playerScreen"
            services: AppRoot.services
            onCloseRequested: window.closePage()
            StackView.onActivated: forceActiveFocus()
            onAddToPlaylistRequested: (songId) => playerPicker.get().show(songId)
        }
    }

    Component {
        id: playlistPage
        PlaylistDetailScreen {
            services: AppRoot.services
            onClosed: window.closePage()
            StackView.onActivated: forceActiveFocus()
        }
    }

    // An album's, artist's or genre's page, opened from Home, a song's menu or the player.
    Component {
        id: groupPage
        GroupPage {
            objectName: "groupPage"
            services: AppRoot.services
            // (A page is a component of its own: the window is reached through the attached Window.)
            onClosed: (Window.window as Main).closePage()
            onGroupRequested: (page) => window.openPage(groupPage, page)
            StackView.onActivated: forceActiveFocus()
        }
    }

    // The account page, opened from the Settings tab's account card.
    Component {
        id: accountPage
        AccountScreen {
            services: AppRoot.services
            onClosed: window.closePage()
            StackView.onActivated: forceActiveFocus()
        }
    }

    // Built when the full-screen player first asks for it.
    FirstUse {
        id: playerPicker
        sourceComponent: Component {
            AddToPlaylistSheet {
                services: AppRoot.services
                onMessage: (text) => snack.show(text)
            }
        }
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
                services: AppRoot.services
                onOpenPlaylistRequested: (playlistId) => window.openPage(playlistPage, { playlistId: playlistId })
                onOpenGroupRequested: (page) => window.openPage(groupPage, page)
            }
            SearchScreen {
                id: searchScreen
                objectName: "searchScreen"
                autoStart: false
                shown: tabs.currentIndex === 1
                services: AppRoot.services
                searchText: AppRoot.searchText
                onSearchTextEdited: (text) => AppRoot.searchText = text
                onOpenGroupRequested: (page) => window.openPage(groupPage, page)
            }
            DownloadsScreen {
                id: downloadsScreen
                objectName: "downloadsScreen"
                autoStart: false
                shown: tabs.currentIndex === 2
                services: AppRoot.services
            }
            SettingsScreen {
                id: settingsScreen
                objectName: "settingsScreen"
                autoStart: false
                shown: tabs.currentIndex === 3
                services: AppRoot.services
                onOpenAccountRequested: window.openAccount()
            }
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

    // Audio files and folders dropped anywhere on the window go into the library.
    DropArea {
        id: dropZone
        objectName: "dropArea"
        anchors.fill: parent
        z: 90
        onEntered: (drag) => drag.accept(Qt.CopyAction)
        onDropped: (drop) => {
            if (AppRoot.services.desktop.drop(drop.urls))
                drop.accept(Qt.CopyAction)
            else
                drop.accepted = false
        }
    }
    Rectangle {
        objectName: "dropHint"
        anchors.fill: parent
        anchors.margins: 12
        z: 91
        visible: dropZone.containsDrag
        radius: 12
        color: "#B0000000"
        border.color: window.theme.accentColor
        border.width: 2
        VText {
            anchors.centerIn: parent
            text: AppRoot.services.desktop.dropHint
            size: 20
            color: "white"
        }
    }

    // The frameless window's resize grips, above everything but the popups; none while maximised.
    ResizeGrips {
        objectName: "resizeGrips"
        anchors.fill: parent
        z: 50
        active: window.visibility === Window.Windowed
        onStartResize: (edges) => titleBar.startResize(edges)
    }

    // The mouse's back button closes the topmost page, like Esc.
    MouseArea {
        anchors.fill: parent
        z: 40
        acceptedButtons: Qt.BackButton
        onPressed: (mouse) => { mouse.accepted = window.goBack() }
    }

    Column {
        objectName: "notices"
        anchors.top: titleBar.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 760)
        spacing: 8
        z: 60

        // Why the saved data could not be used at start: stays until the user closes it.
        NoticeBanner {
            objectName: "storeNotice"
            width: parent.width
            color: "#7a2e2a"
            text: AppRoot.storeNotice
            onDismissed: AppRoot.dismissStoreNotice()
        }
        // Why the songs folder cannot be used (and that the songs stored from it are kept): stays
        // until the folder is back or the user closes it.
        NoticeBanner {
            objectName: "songsFolderNotice"
            width: parent.width
            color: "#6b4a16"
            text: AppRoot.songsFolderNotice
            onDismissed: AppRoot.dismissSongsFolderNotice()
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
        function onMessageShown(message) { snack.show(message) }
        function onOpenPlayerRequested() { window.openPlayer() }
        function onHomePageRequested() { window.closeAllPages() }
        function onGroupPageRequested(page) { window.openPage(groupPage, page) }
    }
    Connections {
        target: AppRoot.services.desktop
        function onMessage(text) { snack.show(text) }
    }
    Connections {
        target: settingsScreen.controller
        // Another songs folder: the library walks it (every screen follows the library).
        function onSongListsOutdated() { homeScreen.reload() }
    }
}
