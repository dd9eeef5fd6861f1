import QtQuick
import QtQuick.Controls
import Virel

// The Settings tab: one scrolling page of cards under section headers: account, server,
// language, profiles, appearance, the local library, a refresh button, the community card and
// the footer. Every change takes effect at once. Give it the services; connect
// openAccountRequested to the page stack.
// No fill of its own: the window behind paints the same page colour, and a second page-sized
// fill is the most expensive thing a frame draws under software OpenGL.
Item {
    id: screen
    // The root's services (AppRoot.services).
    property alias services: controller.services
    readonly property alias controller: controller
    signal openAccountRequested()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property color accentContrast: controller.isLight(accent) ? "black" : "white"

    SettingsScreenController {
        id: controller
        onMessage: (text) => snack.show(text)
    }
    property bool autoStart: true
    Component.onCompleted: if (autoStart) controller.start()

    // Scrolls the page so that `item` (anywhere in it) is in view, as the wheel would.
    function scrollTo(item) { body.get().scrollTo(item) }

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
                    title: L.of("settings_title")
                }

                AppBackground {
                    anchors.top: topBar.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom

                    Flickable {
                        id: page
                        objectName: "settingsPage"
                        anchors.fill: parent
                        clip: true
                        contentWidth: width
                        contentHeight: column.implicitHeight + 32
                        flickableDirection: Flickable.VerticalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        FocusInView { flickable: page }

                        Column {
                            id: column
                            x: 16
                            y: 16
                            width: page.width - 32
                            spacing: 12

                            // 1. Account
                            SectionHeader { textKey: "sec_account" }
                            SettingsCard {
                                id: accountCard
                                objectName: "accountCard"
                                readonly property AccountService account: controller.services ? controller.services.account : null
                                readonly property bool signedIn: accountCard.account ? accountCard.account.signedIn : false
                                width: parent.width
                                icon: "account_circle"
                                iconOutlined: !signedIn
                                title: L.of("account_title")

                                VText {
                                    visible: !accountCard.signedIn
                                    width: parent.width
                                    text: L.of("account_logged_out_hint")
                                    color: "#9e9e9e"
                                    size: 13
                                    wrapMode: Text.Wrap
                                }
                                Item {
                                    objectName: "signedInRow"
                                    visible: accountCard.signedIn
                                    width: parent.width
                                    height: 44
                                    Rectangle {
                                        id: avatar
                                        width: 40
                                        height: 40
                                        radius: 20
                                        anchors.verticalCenter: parent.verticalCenter
                                        color: screen.accent
                                        Icon {
                                            anchors.centerIn: parent
                                            name: "person"
                                            size: 22
                                            color: screen.accentContrast
                                        }
                                    }
                                    Column {
                                        anchors.left: avatar.right
                                        anchors.leftMargin: 12
                                        anchors.right: signedInCheck.left
                                        anchors.rightMargin: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        VText {
                                            objectName: "accountName"
                                            width: parent.width
                                            text: accountCard.signedIn ? accountCard.account.user.name : ""
                                            size: 15
                                            font.weight: Font.DemiBold
                                            elide: Text.ElideRight
                                        }
                                        VText {
                                            objectName: "accountEmail"
                                            width: parent.width
                                            text: accountCard.signedIn ? accountCard.account.user.email : ""
                                            color: "#9e9e9e"
                                            size: 13
                                            elide: Text.ElideRight
                                        }
                                    }
                                    Icon {
                                        id: signedInCheck
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "check_circle"
                                        size: 22
                                        color: screen.accent
                                    }
                                }
                                Item {
                                    width: parent.width
                                    height: accountButton.height
                                    TextButton {
                                        id: accountButton
                                        objectName: "accountButton"
                                        anchors.right: parent.right
                                        icon: accountCard.signedIn ? "settings" : "login"
                                        text: accountCard.signedIn ? L.of("account_manage") : L.of("account_sign_in")
                                        color: screen.accent
                                        onClicked: screen.openAccountRequested()
                                    }
                                }
                            }

                            // 2. Server
                            SectionGap { textKey: "sec_server" }
                            SettingsCard {
                                objectName: "serverCard"
                                width: parent.width
                                icon: "dns"
                                title: L.of("server_address")

                                TextField {
                                    id: serverField
                                    objectName: "serverField"
                                    Accessible.name: L.of("server_address")
                                    Accessible.description: L.of("server_address_hint")
                                    width: parent.width
                                    text: controller.serverAddress
                                    onTextEdited: controller.serverAddress = text
                                    color: "white"
                                    placeholderText: L.of("server_address_hint")
                                    placeholderTextColor: "#9e9e9e"
                                    selectionColor: screen.accent
                                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                                    font.pixelSize: Math.round(15 * (screen.theme ? screen.theme.scale : 1))
                                    leftPadding: 44
                                    topPadding: 14
                                    bottomPadding: 14
                                    background: Rectangle {
                                        radius: 10
                                        color: "transparent"
                                        border.width: serverField.activeFocus ? 2 : 1
                                        border.color: serverField.activeFocus ? screen.accent : "#3a3a3a"
                                    }
                                    Icon {
                                        x: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "dns"
                                        size: 20
                                        color: "#9e9e9e"
                                    }
                                }
                                Row {
                                    width: parent.width
                                    spacing: 10
                                    Rectangle {
                                        id: testButton
                                        objectName: "testButton"
                                        width: (parent.width - 10) / 2
                                        height: 44
                                        radius: 22
                                        color: "transparent"
                                        border.width: 1
                                        border.color: "#3a3a3a"
                                        enabled: !controller.testing
                                        opacity: enabled ? 1 : 0.6
                                        activeFocusOnTab: true
                                        Accessible.role: Accessible.Button
                                        Accessible.name: testLabel.text
                                        // The test's one action, for the pointer, the keys and a screen reader.
                                        function press() { controller.startTestServer() }
                                        Accessible.onPressAction: press()
                                        Keys.onReturnPressed: press()
                                        Keys.onEnterPressed: press()
                                        Keys.onSpacePressed: press()
                                        ScreenFocusRing {}
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: parent.radius
                                            color: "white"
                                            opacity: testArea.pressed ? 0.12 : (testArea.containsMouse ? 0.05 : 0)
                                        }
                                        Row {
                                            anchors.centerIn: parent
                                            spacing: 8
                                            Icon {
                                                visible: !controller.testing
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: "wifi_tethering"
                                                size: 18
                                                color: "white"
                                            }
                                            ProgressRing {
                                                objectName: "testRing"
                                                visible: controller.testing
                                                anchors.verticalCenter: parent.verticalCenter
                                                size: 16
                                                stroke: 2
                                                color: "white"
                                            }
                                            VText {
                                                id: testLabel
                                                objectName: "testLabel"
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: controller.testing ? L.of("testing") : L.of("test_connection")
                                                size: 14
                                                font.weight: Font.Medium
                                            }
                                        }
                                        MouseArea {
                                            id: testArea
                                            anchors.fill: parent
                                            hoverEnabled: true
                                            cursorShape: Qt.PointingHandCursor
                                            onClicked: testButton.press()
                                        }
                                    }
                                    FilledButton {
                                        objectName: "saveButton"
                                        Accessible.name: L.of("a11y_save_server")
                                        width: (parent.width - 10) / 2
                                        height: 44
                                        icon: "save"
                                        text: L.of("save")
                                        contentColor: screen.accentContrast
                                        onClicked: controller.startSaveServer()
                                    }
                                }
                                VText {
                                    width: parent.width
                                    text: L.of("server_hint")
                                    color: "#9e9e9e"
                                    size: 12
                                    wrapMode: Text.Wrap
                                }
                            }

                            // 3. Language
                            SectionGap { textKey: "sec_language" }
                            SettingsCard {
                                objectName: "languageCard"
                                width: parent.width
                                icon: "language"
                                title: L.of("language_hint")

                                Repeater {
                                    model: [{ english: false, key: "turkish" }, { english: true, key: "english" }]
                                    ChoiceRow {
                                        objectName: "language_" + modelData.key
                                        width: parent.width
                                        selected: LocaleScope.controller ? LocaleScope.controller.isEnglish === modelData.english : !modelData.english
                                        icon: "translate"
                                        text: L.of(modelData.key)
                                        onTapped: controller.chooseLanguage(modelData.english)
                                    }
                                }
                            }

                            // 4. Profiles
                            SectionGap { textKey: "sec_profiles" }
                            ProfilesCard {
                                objectName: "profilesCard"
                                width: parent.width
                                controller: screen.controller
                            }

                            // 5. Appearance
                            SectionGap { textKey: "sec_appearance" }
                            AppearanceSection {
                                objectName: "appearanceSection"
                                width: parent.width
                                controller: screen.controller
                            }

                            // Playback: loudness evened out from the songs' ReplayGain tags.
                            SectionGap { textKey: "sec_playback" }
                            SettingsCard {
                                objectName: "levellingCard"
                                width: parent.width
                                icon: "equalizer"
                                title: L.of("volume_levelling")

                                Repeater {
                                    model: ["off", "track", "album"]
                                    ChoiceRow {
                                        objectName: "levelling_" + modelData
                                        width: parent.width
                                        selected: controller.services.player ? controller.services.player.volumeLevelling === modelData : modelData === "off"
                                        icon: modelData === "off" ? "volume_up" : modelData === "track" ? "music_note" : "album"
                                        text: L.of("levelling_" + modelData)
                                        onTapped: if (controller.services.player) controller.services.player.volumeLevelling = modelData
                                    }
                                }
                            }

                            // 6. Library
                            SectionGap { textKey: "sec_library" }
                            LibraryTile {
                                objectName: "songCountTile"
                                width: parent.width
                                icon: "music_note"
                                label: L.of("local_song_count")
                                value: String(controller.localSongCount)
                            }
                            LibraryTile {
                                objectName: "folderTile"
                                width: parent.width
                                icon: "folder"
                                label: L.of("songs_folder")
                                value: controller.songsFolderText
                                tappable: controller.songsFolderRead && !controller.openingFolder
                                busy: controller.openingFolder
                                trailingIcon: "open_in_new"
                                onTapped: controller.startOpenFolder()
                            }
                            LibraryTile {
                                objectName: "chooseFolderTile"
                                width: parent.width
                                opacity: controller.canChooseMusicFolder ? 1 : 0.5
                                icon: "create_new_folder"
                                label: L.of("music_folder_pick")
                                value: !controller.canChooseMusicFolder ? L.of("music_folder_disabled")
                                       : (controller.musicFolderChosen ? L.of("music_folder") : L.of("music_folder_default"))
                                tappable: controller.canChooseMusicFolder && controller.songsFolderRead
                                trailingIcon: "chevron_right"
                                onTapped: controller.startChooseMusicFolder()
                            }
                            TextButton {
                                objectName: "useDefaultFolderButton"
                                visible: controller.musicFolderChosen
                                icon: "restart_alt"
                                text: L.of("use_default")
                                color: screen.accent
                                onClicked: controller.startUseDefaultMusicFolder()
                            }
                            LibraryTile {
                                objectName: "songDetailsTile"
                                width: parent.width
                                icon: "label"
                                label: L.of("song_details_from_tags")
                                value: L.of(controller.songDetailsFromTags ? "song_details_on" : "song_details_off")
                                switchable: true
                                checked: controller.songDetailsFromTags
                                tappable: controller.songsFolderRead
                                onTapped: controller.setSongDetailsFromTags(!controller.songDetailsFromTags)
                            }

                            // The desktop around the window: the tray and the song notifications.
                            SectionGap { objectName: "desktopSection"; textKey: "sec_desktop" }
                            LibraryTile {
                                id: trayTile
                                objectName: "keepPlayingInTrayTile"
                                readonly property DesktopTray tray: controller.services && controller.services.desktop ? controller.services.desktop.tray : null
                                readonly property bool usable: tray !== null && tray.available
                                width: parent.width
                                opacity: usable ? 1 : 0.5
                                icon: "tab_unselected"
                                label: L.of("tray_keep_playing")
                                value: !usable ? L.of("tray_unavailable")
                                       : L.of(tray.keepPlayingInTray ? "tray_keep_playing_on" : "tray_keep_playing_off")
                                switchable: true
                                checked: usable && tray.keepPlayingInTray
                                tappable: usable
                                onTapped: tray.keepPlayingInTray = !tray.keepPlayingInTray
                            }
                            LibraryTile {
                                objectName: "songNotificationsTile"
                                readonly property DesktopTray tray: trayTile.tray
                                width: parent.width
                                icon: "notifications"
                                label: L.of("song_notifications")
                                value: L.of(tray && tray.songNotifications ? "song_notifications_on" : "song_notifications_off")
                                switchable: true
                                checked: tray !== null && tray.songNotifications
                                tappable: tray !== null
                                onTapped: tray.songNotifications = !tray.songNotifications
                            }

                            // 7. Divider and refresh
                            Item { width: 1; height: 8 }
                            Rectangle { width: parent.width; height: 1; color: "#282828" }
                            Rectangle {
                                objectName: "settingsRefreshButton"
                                width: parent.width
                                height: 44
                                radius: 22
                                color: "transparent"
                                border.width: 1
                                border.color: "#282828"
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: L.of("refresh")
                                Accessible.onPressAction: controller.startLoad()
                                Keys.onReturnPressed: controller.startLoad()
                                Keys.onEnterPressed: controller.startLoad()
                                Keys.onSpacePressed: controller.startLoad()
                                ScreenFocusRing {}
                                Rectangle {
                                    anchors.fill: parent
                                    radius: parent.radius
                                    color: "white"
                                    opacity: refreshArea.pressed ? 0.12 : (refreshArea.containsMouse ? 0.05 : 0)
                                }
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "refresh"; size: 18; color: "white" }
                                    VText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: L.of("refresh")
                                        size: 14
                                        font.weight: Font.Medium
                                    }
                                }
                                MouseArea {
                                    id: refreshArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: controller.startLoad()
                                }
                            }

                            // 8. Community
                            Item { width: 1; height: 4 }
                            CommunityCard {
                                objectName: "communityCard"
                                width: parent.width
                                onTapped: controller.startOpenDiscord()
                            }

                            // 9. Footer
                            VText {
                                objectName: "versionText"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                topPadding: 8
                                text: "VIREL MUSIC " + controller.version
                                color: "#3a3a3a"
                                size: 12
                            }
                            // Room above the floating navigation bar's shadow.
                            Item { width: 1; height: 8 }
                        }
                    }
                }
                function scrollTo(item) {
                    const top = item.mapToItem(column, 0, 0).y
                    const wanted = Math.min(Math.max(0, top - 16), Math.max(0, page.contentHeight - page.height))
                    if (top < page.contentY || top + item.height > page.contentY + page.height)
                        page.contentY = wanted
                }
            }
        }
    }

    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
