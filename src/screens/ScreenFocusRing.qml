import QtQuick
import Virel

// The keyboard's focus indicator on a screen's own control: an accent outline over its parent
// while `target` (the parent unless told) has the focus.
Rectangle {
    property Item target: parent
    anchors.fill: parent
    z: 100
    visible: target !== null && target.activeFocus
    radius: parent && parent.radius !== undefined ? parent.radius : 10
    color: "transparent"
    border.width: 2
    border.color: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
}
