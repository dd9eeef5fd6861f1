import QtQuick

// Paints the page gradient of the gradient style behind a screen's body; adds nothing for
// the other styles (the screen paints its page colour itself).
Item {
    id: background
    default property alias content: body.data
    readonly property var theme: AppThemeScope.theme
    readonly property var stops: theme && theme.backgroundGradientStops ? theme.backgroundGradientStops : []
    // Both values change together, but bindings see them one after the other.
    readonly property bool hasGradient: (theme ? theme.hasBackgroundGradient : false) && stops.length === 3

    Rectangle {
        anchors.fill: parent
        visible: background.hasGradient
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop {
                position: 0.0
                color: background.hasGradient ? background.stops[0].color : "transparent"
            }
            GradientStop {
                position: 0.45
                color: background.hasGradient ? background.stops[1].color : "transparent"
            }
            GradientStop {
                position: 1.0
                color: background.hasGradient ? background.stops[2].color : "transparent"
            }
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
