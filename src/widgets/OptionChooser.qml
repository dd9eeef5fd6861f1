import QtQuick
import QtQuick.Controls
import Virel

// A flat button with the current option's name that opens a menu of the options, the chosen
// one in the accent colour. Each option's text is the text of `keyPrefix` + the option; the
// button's, the menu's and each item's object names are made of `namePrefix`.
TextButton {
    id: chooser
    property string value
    property var options: []
    property string keyPrefix
    property string namePrefix
    property string heading            // the menu's heading, also what readers hear first
    signal chosen(string value)

    objectName: namePrefix + "Button"
    text: L.of(keyPrefix + chooser.value)
    color: "#9e9e9e"
    accessibleName: heading + ", " + text
    onClicked: menu.open()

    FocusReturn { popup: menu }
    // Readers meet a menu named by its heading, and only it while it is open.
    ReaderLayer { popup: menu }
    Binding { target: menu.contentItem ? menu.contentItem.parent : null; property: "Accessible.name"; value: chooser.heading }
    Menu {
        id: menu
        objectName: chooser.namePrefix + "Menu"
        // What each option reads and does, reached through its menu (the chooser's id is not
        // seen inside the repeater's items).
        readonly property string keyPrefix: chooser.keyPrefix
        readonly property string value: chooser.value
        function choose(value) { chooser.chosen(value) }
        y: chooser.height
        background: Rectangle { implicitWidth: 200; color: "#282828"; radius: 4 }
        VText { x: 16; height: 36; verticalAlignment: Text.AlignVCenter; text: chooser.heading; size: 12; color: "#9e9e9e" }
        Repeater {
            model: chooser.options
            MenuItem {
                id: option
                required property string modelData
                readonly property var chooserMenu: option.menu
                readonly property string keyPrefix: option.chooserMenu ? option.chooserMenu.keyPrefix : ""
                objectName: option.keyPrefix + option.modelData
                height: 44
                text: L.of(option.keyPrefix + option.modelData)
                readonly property bool chosen: option.chooserMenu ? option.modelData === option.chooserMenu.value : false
                // Readers hear which option is chosen. The item puts its own state (not
                // checkable) over these once readers come; that is undone at once.
                Accessible.checkable: true
                Accessible.checked: chosen
                onChosenChanged: Accessible.checked = chosen
                Accessible.onCheckedChanged: if (Accessible.checked !== chosen) Accessible.checked = chosen
                Accessible.onCheckableChanged: if (!Accessible.checkable) Accessible.checkable = true
                Accessible.onPressAction: triggered()  // a reader's press chooses it, as Enter does
                contentItem: VText {
                    text: L.of(option.keyPrefix + option.modelData)
                    size: 14
                    verticalAlignment: Text.AlignVCenter
                    color: option.chosen ? (AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954") : "white"
                }
                onTriggered: if (option.chooserMenu) option.chooserMenu.choose(option.modelData)
            }
        }
    }
}
