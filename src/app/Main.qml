import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Virel

// The application window: the caption on top, the selected tab's screen, then the mini
// player directly above the floating navigation bar.
Window {
    id: window
    width: 1100
    height: 720
    minimumWidth: 420
    minimumHeight: 560
    visible: true
    title: "Virel Music"
    flags: Qt.Window | Qt.FramelessWindowHint

    readonly property var theme: AppRoot.theme
    color: theme.pageColor
    Behavior on color { ColorAnimation { duration: 200 } }

    Component.onCompleted: {
        AppThemeScope.theme = AppRoot.theme
        LocaleScope.controller = AppRoot.locale
        AppRoot.startLoads()
    }

    WindowTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 2
    }

    // The page content, text scaled by the UI scale (the caption is not).
    Item {
        id: page
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        StackLayout {
            id: tabs
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: bottomBar.top
            currentIndex: AppRoot.selectedTab
            Repeater {
                model: AppRoot.navItems
                PlaceholderPage { title: modelData.label }
            }
        }

        Column {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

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
}
