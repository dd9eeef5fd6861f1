import QtQuick
import QtQuick.Controls
import Virel

// The order of a song list: a flat button with the current order's name that opens a menu of
// the orders (date added, title, artist, album).
TextButton {
    id: chooser
    property string order: "added"
    signal chosen(string order)

    objectName: "sortButton"
    icon: "sort"
    text: L.of("sort_" + chooser.order)
    color: "#9e9e9e"
    accessibleName: L.of("sort_by") + ", " + text
    onClicked: menu.open()

    FocusReturn { popup: menu }
    // Readers meet a menu named "Sort by", and only it while it is open.
    ReaderLayer { popup: menu }
    Binding { target: menu.contentItem ? menu.contentItem.parent : null; property: "Accessible.name"; value: L.of("sort_by") }
    Menu {
        id: menu
        objectName: "sortMenu"
        y: chooser.height
        background: Rectangle { implicitWidth: 200; color: "#282828"; radius: 4 }
        VText { x: 16; height: 36; verticalAlignment: Text.AlignVCenter; text: L.of("sort_by"); size: 12; color: "#9e9e9e" }
        Repeater {
            model: ["added", "title", "artist", "album"]
            MenuItem {
                objectName: "sort_" + modelData
                height: 44
                text: L.of("sort_" + modelData)
                readonly property bool chosen: modelData === chooser.order
                // Readers hear which order is chosen. The item puts its own state (not checkable)
                // over these once readers come; that is undone at once.
                Accessible.checkable: true
                Accessible.checked: chosen
                onChosenChanged: Accessible.checked = chosen
                Accessible.onCheckedChanged: if (Accessible.checked !== chosen) Accessible.checked = chosen
                Accessible.onCheckableChanged: if (!Accessible.checkable) Accessible.checkable = true
                Accessible.onPressAction: triggered()  // a reader's press chooses it, as Enter does
                contentItem: VText {
                    text: L.of("sort_" + modelData)
                    size: 14
                    verticalAlignment: Text.AlignVCenter
                    color: modelData === chooser.order ? (AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954") : "white"
                }
                onTriggered: chooser.chosen(modelData)
            }
        }
    }
}
