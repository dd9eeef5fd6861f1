import QtQuick
import Virel

// The settings page's profiles card: one row per profile (the active one marked), a tap
// switches; a bin button on every row while more than one profile exists, with its confirm
// dialog; New Profile with its name dialog. Everything it shows comes from the controller,
// which follows the profile service.
SettingsCard {
    id: card
    property SettingsScreenController controller
    readonly property color brightGreen: "#69f0ae"

    icon: "person_outline"
    title: L.of("active_profile")

    Repeater {
        model: card.controller ? card.controller.profileRows : []
        Rectangle {
            id: row
            required property var modelData
            objectName: "profileRow_" + row.modelData.name
            readonly property bool active: row.modelData.active
            width: parent.width
            height: 52
            radius: 10
            color: active ? Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.15) : Qt.rgba(1, 1, 1, 0.03)
            // A radio button: Tab reaches it, Enter or Space switches to it.
            activeFocusOnTab: true
            Accessible.role: Accessible.RadioButton
            Accessible.name: row.modelData.name
            Accessible.checkable: true
            Accessible.checked: active
            Accessible.onPressAction: card.controller.switchProfile(row.modelData.id)
            Keys.onReturnPressed: card.controller.switchProfile(row.modelData.id)
            Keys.onEnterPressed: card.controller.switchProfile(row.modelData.id)
            Keys.onSpacePressed: card.controller.switchProfile(row.modelData.id)
            ScreenFocusRing {}

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.controller.switchProfile(row.modelData.id)
            }
            Rectangle {
                id: avatar
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                radius: 16
                color: row.active ? card.accent : Qt.rgba(1, 1, 1, 0.10)
                Icon {
                    anchors.centerIn: parent
                    name: "person"
                    size: 20
                    color: row.active ? "black" : Qt.rgba(1, 1, 1, 0.7)
                }
            }
            VText {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.name
                color: row.active ? card.accent : "white"
                font.bold: row.active
                size: 15
                elide: Text.ElideRight
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Icon {
                    objectName: "activeCheck"
                    visible: row.active
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    size: 20
                    color: card.accent
                }
                IconButton {
                    objectName: "deleteProfileButton"
                    Accessible.name: L.of("a11y_delete_profile", { profile: row.modelData.name })
                    visible: card.controller.canDeleteProfiles
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "delete"
                    iconSize: 20
                    color: "#9e9e9e"
                    tooltip: L.of("delete_profile_tooltip")
                    onClicked: deleteDialog.ask(row.modelData.id, row.modelData.name)
                }
                Item { width: 8; height: 1; visible: !card.controller.canDeleteProfiles }
            }
        }
    }
    Item {
        width: parent.width
        height: newButton.height
        TextButton {
            id: newButton
            objectName: "newProfileButton"
            anchors.right: parent.right
            icon: "add"
            text: L.of("new_profile")
            color: card.brightGreen
            onClicked: createDialog.open()
        }
    }

    NameDialog {
        id: createDialog
        objectName: "newProfileDialog"
        title: L.of("new_profile")
        hint: L.of("profile_name_hint")
        confirmText: L.of("create")
        confirmColor: card.brightGreen
        submitOnEnter: false
        onSubmitted: (text) => card.controller.createProfile(text)
    }
    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteProfileDialog"
        property string profileId
        function ask(id, name) {
            profileId = id
            text = L.of("delete_profile_confirm", { profile: name })
            open()
        }
        title: L.of("delete_profile_title")
        confirmText: L.of("delete")
        onAnswered: (yes) => { if (yes) card.controller.deleteProfile(profileId) }
    }
}
