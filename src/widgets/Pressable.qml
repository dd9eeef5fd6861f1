import QtQuick
import Virel

// The shared base of the program's buttons: a Tab stop that Enter and Space activate (the
// window's shortcuts on those keys wait while it has the focus), a button for screen readers
// named `accessibleName`, and the focus ring. `activated` fires for the keyboard and the
// reader's press; the widget's own tap fires it too where it has no other signal.
Item {
    id: control
    property string accessibleName
    property bool pressedDown: false
    property alias focusRing: ring
    signal activated()

    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.pressed: pressedDown
    Accessible.onPressAction: if (control.enabled) control.activated()

    Keys.onShortcutOverride: (event) => event.accepted = KeyLogic.isActivation(event.key, event.modifiers)
    Keys.onPressed: (event) => {
        if (KeyLogic.isActivation(event.key, event.modifiers) && control.enabled) {
            event.accepted = true
            control.activated()
        }
    }

    FocusRing { id: ring }
}
