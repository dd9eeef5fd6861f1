import QtQuick
import Virel

// A text that opens something when tapped (an album's or artist's page): a Tab stop of its
// own, a link to readers, activated by Enter, Space or a reader's press. Disabled, it is plain
// text that the keyboard passes over.
VText {
    id: link
    property string accessibleName: text
    signal activated()

    activeFocusOnTab: enabled
    Accessible.role: Accessible.Link
    Accessible.name: accessibleName
    Accessible.focusable: enabled
    Accessible.onPressAction: if (enabled) link.activated()
    Keys.onPressed: (event) => {
        if (enabled && KeyLogic.isActivation(event.key, event.modifiers)) {
            event.accepted = true
            link.activated()
        }
    }
    font.underline: linkArea.containsMouse && enabled

    MouseArea {
        id: linkArea
        anchors.fill: parent
        enabled: link.enabled
        hoverEnabled: true
        cursorShape: link.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: link.activated()
    }
    FocusRing { target: link; cornerRadius: 4 }
}
