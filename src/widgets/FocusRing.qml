import QtQuick
import Virel

// The keyboard focus mark of every control: a 2-px line in the accent colour around its
// parent, shown while `target` (the parent unless given) has the focus and that focus came
// from the keyboard.
Rectangle {
    id: ring
    property Item target: parent
    // How far the line sits outside the target (negative: inside, where a parent clips).
    property real outset: 2
    property real cornerRadius: parent ? Math.min(parent.width, parent.height) / 2 : 0
    readonly property bool shown: target !== null && target.activeFocus && watch.keyboard

    x: -outset
    y: -outset
    width: (parent ? parent.width : 0) + 2 * outset
    height: (parent ? parent.height : 0) + 2 * outset
    radius: cornerRadius + outset
    color: "transparent"
    border.width: 2
    border.color: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    visible: shown
    z: 1000

    FocusWatch {
        id: watch
        target: ring.target
    }
}
