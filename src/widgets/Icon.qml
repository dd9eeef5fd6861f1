import QtQuick

// A Material icon drawn from the embedded icon fonts by its ligature name ("home", "close").
Text {
    property string name
    property bool outlined: false
    property real size: 24

    text: name
    font.family: outlined ? "Material Icons Outlined" : "Material Icons"
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
