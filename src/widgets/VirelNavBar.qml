import QtQuick
import QtQuick.Controls
import Virel

// The floating navigation bar: one button per tab, and above it, only while the Search tab
// is selected, the search field that edits the shared search text.
Column {
    id: navBar
    // [{ icon, activeIcon, label }], left to right
    property var items: []
    property int currentIndex: 0
    property var navTheme: ({})
    property string searchText: ""
    property string searchHint: ""
    signal tapped(int index)
    signal searchTextEdited(string text)

    readonly property bool searchShown: currentIndex === 1

    // Puts the typing focus in the search field (shown while the Search tab is selected).
    function focusSearch() {
        field.forceActiveFocus()
        field.selectAll()
    }

    // The search field, in a box that grows from the top over 260 ms.
    Item {
        id: searchBox
        objectName: "searchBox"
        width: navBar.width
        height: navBar.searchShown ? 16 + fieldBox.height : 0
        clip: true
        visible: navBar.searchShown || height > 0  // at once when shown, so it can take focus
        Behavior on height { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }

        RoundedGlow {
            anchors.fill: fieldBox
            anchors.margins: -margin
            shapeSize: Qt.size(fieldBox.width, fieldBox.height)
            glowRadius: 12
            spread: 0
            cornerRadius: 28 + glowRadius
            color: Qt.rgba((navBar.navTheme.glow || Qt.color("#c084fc")).r, (navBar.navTheme.glow || Qt.color("#c084fc")).g,
                           (navBar.navTheme.glow || Qt.color("#c084fc")).b, 0.18)
        }
        Rectangle {
            id: fieldBox
            x: 16
            y: 8
            width: parent.width - 32
            height: field.implicitHeight
            radius: 28
            color: navBar.navTheme.searchFill || "#241b38"

            TextField {
                id: field
                objectName: "searchField"
                anchors.fill: parent
                topPadding: 14
                bottomPadding: 14
                leftPadding: 48
                rightPadding: clearButton.visible ? 44 : 16
                text: navBar.searchText
                placeholderText: navBar.searchHint
                Accessible.name: navBar.searchHint
                placeholderTextColor: navBar.navTheme.searchHint || "#b9afce"
                color: navBar.navTheme.searchText || "white"
                font.pixelSize: Math.round(15 * (AppThemeScope.theme ? AppThemeScope.theme.scale : 1))
                inputMethodHints: Qt.ImhNoPredictiveText
                background: Rectangle { radius: 28; color: "transparent" }
                onTextEdited: navBar.searchTextEdited(text)
            }
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 22
                color: navBar.navTheme.searchIcon || "#c39bff"
            }
            Icon {
                id: clearButton
                objectName: "clearSearchButton"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: navBar.searchText.length > 0
                name: "close"
                size: 20
                color: Qt.rgba(1, 1, 1, 0.7)
                Pressable {
                    objectName: "clearSearchAction"
                    anchors.fill: parent
                    anchors.margins: -6
                    accessibleName: L.of("a11y_clear_search")
                    onActivated: navBar.searchTextEdited("")
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: navBar.searchTextEdited("")
                    }
                }
            }
        }
    }

    // The bar itself: 12 from the sides, 8 above the bottom edge.
    Item {
        width: navBar.width
        height: 64 + 8

        RoundedShadow {
            anchors.fill: barBox
            anchors.margins: -margin
            cornerRadius: barBox.radius
            verticalOffset: 8
            radius: 24
            samples: 33
            color: Qt.rgba(0, 0, 0, 0.55)
        }
        Rectangle {
            id: barBox
            x: 12
            width: parent.width - 24
            height: 64
            radius: navBar.navTheme.barRadius || 32
            color: navBar.navTheme.barColor || "black"
            border.width: 1
            border.color: navBar.navTheme.barBorder || "#33ffffff"
            clip: true

            Row {
                anchors.fill: parent
                Accessible.role: Accessible.PageTabList
                Accessible.name: L.of("a11y_navigation")
                Repeater {
                    model: navBar.items
                    NavButton {
                        objectName: "navButton" + index
                        width: barBox.width / Math.max(1, navBar.items.length)
                        height: 64
                        icon: modelData.icon
                        activeIcon: modelData.activeIcon
                        label: modelData.label
                        selected: index === navBar.currentIndex
                        navTheme: navBar.navTheme
                        onTapped: navBar.tapped(index)
                    }
                }
            }
        }
    }
}
