import QtQuick
import QtQuick.Controls
import Virel

// The settings page's appearance section: the preview card and the accent, background style,
// corner radius, UI scale and cover art cards. Every control calls the theme controller at
// once (sliders on every step of a drag); what it shows is read from the theme controller.
Column {
    id: section
    property SettingsScreenController controller
    readonly property ThemeController source: controller && controller.services ? controller.services.theme : null
    readonly property var look: AppThemeScope.theme
    readonly property color accent: look ? look.accentColor : "#1db954"
    readonly property real tileRadius: source ? source.tileRadius : 8
    readonly property color cardColor: look ? look.cardColor : "#181818"
    spacing: 12

    // 1. Preview
    Rectangle {
        objectName: "previewCard"
        width: parent.width
        height: 76
        radius: section.tileRadius
        color: section.cardColor
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)

        Item {
            id: previewSquare
            objectName: "previewSquare"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            DiagonalFill {
                anchors.fill: parent
                radius: section.tileRadius
                from: section.accent
                to: Qt.rgba(section.accent.r * 0.6, section.accent.g * 0.6, section.accent.b * 0.6, 1)
            }
            Icon {
                objectName: "previewIcon"
                anchors.centerIn: parent
                name: "headphones"
                size: 24
                color: section.controller.isLight(section.source ? section.source.accentColor : section.accent)
                       ? "black" : "white"
            }
        }
        Column {
            anchors.left: previewSquare.right
            anchors.leftMargin: 14
            anchors.right: playIcon.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            VText {
                width: parent.width
                text: L.of("preview_title")
                color: section.accent
                size: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            VText {
                width: parent.width
                text: L.of("preview_sub")
                color: "#9e9e9e"
                size: 12
                elide: Text.ElideRight
            }
        }
        Icon {
            id: playIcon
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "play_circle"
            size: 40
            color: section.accent
        }
    }

    // 2. Accent colour
    SettingsCard {
        objectName: "accentCard"
        width: parent.width
        icon: "palette"
        title: L.of("accent_color")
        Flow {
            width: parent.width
            spacing: 14
            Repeater {
                model: section.controller.accentPresets
                Rectangle {
                    id: swatch
                    required property var modelData
                    required property int index
                    objectName: "swatch" + swatch.index
                    readonly property bool selected: section.source
                                                     ? section.controller.sameColor(swatch.modelData, section.source.accentColor)
                                                     : false
                    width: 46
                    height: 46
                    radius: 23
                    color: swatch.modelData
                    activeFocusOnTab: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: L.of("a11y_accent_swatch", { count: swatch.index + 1 })
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: section.controller.setAccentColor(swatch.modelData)
                    Keys.onReturnPressed: section.controller.setAccentColor(swatch.modelData)
                    Keys.onEnterPressed: section.controller.setAccentColor(swatch.modelData)
                    Keys.onSpacePressed: section.controller.setAccentColor(swatch.modelData)
                    ScreenFocusRing { anchors.margins: -4; radius: 27 }
                    border.width: 3
                    border.color: selected ? "white" : "transparent"
                    Behavior on border.color { ColorAnimation { duration: 180 } }
                    Icon {
                        objectName: "swatchCheck"
                        anchors.centerIn: parent
                        name: "check"
                        size: 22
                        color: section.controller.isLight(swatch.modelData) ? Qt.rgba(0, 0, 0, 0.54) : "white"
                        opacity: swatch.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 180 } }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: section.controller.setAccentColor(swatch.modelData)
                    }
                }
            }
        }
    }

    // 3. Background style
    SettingsCard {
        objectName: "backgroundCard"
        width: parent.width
        icon: "wallpaper"
        title: L.of("background_style")
        Repeater {
            model: [
                { style: 0, key: "classic", icon: "dark_mode" },
                { style: 1, key: "amoled", icon: "circle" },
                { style: 2, key: "gradient", icon: "blur_linear" }
            ]
            Rectangle {
                id: styleRow
                required property var modelData
                objectName: "style_" + styleRow.modelData.key
                readonly property bool selected: section.source ? section.source.backgroundStyle === styleRow.modelData.style : styleRow.modelData.style === 0
                width: parent.width
                height: Math.max(styleTexts.implicitHeight + 24, 56)
                radius: section.tileRadius
                color: selected ? Qt.rgba(section.accent.r, section.accent.g, section.accent.b, 0.18) : Qt.rgba(1, 1, 1, 0.04)
                border.width: selected ? 1.5 : 1
                border.color: selected ? section.accent : Qt.rgba(1, 1, 1, 0.10)
                Behavior on color { ColorAnimation { duration: 180 } }
                Behavior on border.color { ColorAnimation { duration: 180 } }
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: L.of("bg_" + styleRow.modelData.key)
                Accessible.description: L.of("bg_" + styleRow.modelData.key + "_sub")
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: section.controller.setBackgroundStyle(styleRow.modelData.style)
                Keys.onReturnPressed: section.controller.setBackgroundStyle(styleRow.modelData.style)
                Keys.onEnterPressed: section.controller.setBackgroundStyle(styleRow.modelData.style)
                Keys.onSpacePressed: section.controller.setBackgroundStyle(styleRow.modelData.style)
                ScreenFocusRing {}

                Icon {
                    id: styleIcon
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: styleRow.modelData.icon
                    outlined: styleRow.modelData.key === "amoled"
                    size: 22
                    color: styleRow.selected ? section.accent : Qt.rgba(1, 1, 1, 0.7)
                }
                Column {
                    id: styleTexts
                    anchors.left: styleIcon.right
                    anchors.leftMargin: 14
                    anchors.right: styleCheck.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    VText {
                        width: parent.width
                        text: L.of("bg_" + styleRow.modelData.key)
                        size: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    VText {
                        width: parent.width
                        text: L.of("bg_" + styleRow.modelData.key + "_sub")
                        color: "#9e9e9e"
                        size: 12
                        elide: Text.ElideRight
                    }
                }
                Icon {
                    id: styleCheck
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    visible: styleRow.selected
                    name: "check_circle"
                    size: 20
                    color: section.accent
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: section.controller.setBackgroundStyle(styleRow.modelData.style)
                }
            }
        }
    }

    // 4. Corner radius
    SettingsCard {
        objectName: "radiusCard"
        width: parent.width
        icon: "rounded_corner"
        title: L.of("corner_radius")
        SliderLabels {
            width: parent.width
            startText: L.of("square")
            valueText: section.controller.radiusLabel(section.tileRadius)
            endText: L.of("rounded")
        }
        AccentSlider {
            objectName: "radiusSlider"
            Accessible.name: L.of("corner_radius") + ", " + section.controller.radiusLabel(section.tileRadius)
            width: parent.width
            from: 0
            to: 24
            stepSize: 1
            snapMode: Slider.SnapAlways
            inactiveOpacity: 0.24
            value: section.tileRadius
            onMoved: section.controller.setTileRadius(value)
        }
    }

    // 5. UI scale
    SettingsCard {
        objectName: "scaleCard"
        width: parent.width
        icon: "format_size"
        title: L.of("ui_scale")
        SliderLabels {
            width: parent.width
            startText: L.of("small")
            valueText: section.controller.scaleLabel(section.source ? section.source.scale : 1)
            endText: L.of("large")
        }
        AccentSlider {
            objectName: "scaleSlider"
            Accessible.name: L.of("ui_scale") + ", " + section.controller.scaleLabel(section.source ? section.source.scale : 1)
            width: parent.width
            from: 0.8
            to: 1.5
            stepSize: 0.05
            snapMode: Slider.SnapAlways
            inactiveOpacity: 0.24
            // A stored scale outside the range sits at the nearest end; it is not rewritten.
            value: section.controller.scaleSliderValue(section.source ? section.source.scale : 1)
            onMoved: section.controller.setScale(Math.round(value * 20) / 20)
        }
    }

    // 6. Cover art
    SettingsCard {
        objectName: "artworkCard"
        width: parent.width
        icon: "photo_library"
        title: L.of("show_artwork")
        Item {
            readonly property bool isOn: section.source ? section.source.showArtwork : true
            id: artworkRow
            width: parent.width
            height: 36
            activeFocusOnTab: true
            Accessible.role: Accessible.CheckBox
            Accessible.name: L.of("show_artwork")
            Accessible.description: artworkText.text
            Accessible.checkable: true
            Accessible.checked: isOn
            Accessible.onPressAction: section.controller.setShowArtwork(!isOn)
            Accessible.onToggleAction: section.controller.setShowArtwork(!isOn)
            Keys.onReturnPressed: section.controller.setShowArtwork(!isOn)
            Keys.onEnterPressed: section.controller.setShowArtwork(!isOn)
            Keys.onSpacePressed: section.controller.setShowArtwork(!isOn)
            ScreenFocusRing { anchors.margins: -4; radius: 8 }
            VText {
                id: artworkText
                objectName: "artworkText"
                anchors.left: parent.left
                anchors.right: artworkSwitch.left
                anchors.verticalCenter: parent.verticalCenter
                text: artworkRow.isOn ? L.of("artwork_on") : L.of("artwork_off")
                size: 14
            }
            ToggleSwitch {
                id: artworkSwitch
                objectName: "artworkSwitch"
                Accessible.ignored: true  // the row is the check box (and the Tab stop)
                activeFocusOnTab: false
                onToggled: (on) => section.controller.setShowArtwork(on)
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                on: artworkRow.isOn
                accent: section.accent
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: section.controller.setShowArtwork(!artworkRow.isOn)
            }
        }
    }
}
