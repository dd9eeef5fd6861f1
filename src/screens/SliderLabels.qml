import QtQuick
import Virel

// The label row above a settings slider: the ends in grey, the value in the centre in white.
Item {
    id: labels
    property string startText
    property string valueText
    property string endText
    implicitHeight: valueLabel.implicitHeight

    VText { anchors.left: parent.left; text: labels.startText; color: "#9e9e9e"; size: 12 }
    VText {
        id: valueLabel
        objectName: "sliderValue"
        anchors.horizontalCenter: parent.horizontalCenter
        text: labels.valueText
        size: 14
        font.weight: Font.DemiBold
    }
    VText { anchors.right: parent.right; text: labels.endText; color: "#9e9e9e"; size: 12 }
}
