import QtQuick
import QtQuick.Controls
import Virel

// A slider in the accent colour: active track and thumb in the accent, inactive track in
// 12 % white, a press halo in the accent at 12 %. Readers hear `accessibleName` ("Volume,
// 90 %"); it takes the focus from Tab only, so its keys move it only while its focus shows.
Slider {
    id: slider
    property string accessibleName
    property alias focusRing: ring
    property real thumbRadius: 6
    property real trackHeight: 2.5
    property real inactiveOpacity: 0.12
    property real haloOpacity: 0.12
    readonly property color accent: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"

    implicitHeight: Math.max(thumbRadius * 2 + 12, 28)
    padding: thumbRadius

    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName
    Keys.onShortcutOverride: (event) => event.accepted = KeyLogic.isSliderKey(event.key, event.modifiers)
    // Left and Right are the slider's own; Up and Down (with Ctrl or Shift too) step it the same
    // way (increase() and decrease() keep the value's binding, an assignment would cut it).
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        event.accepted = true
        const before = slider.value
        if (event.key === Qt.Key_Up)
            slider.increase()
        else
            slider.decrease()
        if (slider.value !== before)
            slider.moved()
    }
    FocusRing { id: ring }

    background: Item {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: slider.trackHeight
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(1, 1, 1, slider.inactiveOpacity)
        }
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: slider.accent
        }
    }
    handle: Item {
        x: slider.leftPadding + slider.visualPosition * slider.availableWidth - width / 2
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.thumbRadius * 2
        height: slider.thumbRadius * 2
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 3.3
            height: width
            radius: width / 2
            color: Qt.rgba(slider.accent.r, slider.accent.g, slider.accent.b, slider.haloOpacity)
            visible: slider.pressed
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: slider.accent
        }
    }
}
