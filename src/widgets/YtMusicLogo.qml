import QtQuick

// The online-music mark before "YouTube Music" in the search screen's mode bar: a 16 × 16
// square with corners of radius 4.48 holding a white play triangle. `color` fills the square;
// a white square gets its triangle in `cutoutColor` instead, so the mark stays readable.
Rectangle {
    id: logo
    property color cutoutColor: "black"
    readonly property bool whiteSquare: color.r > 0.95 && color.g > 0.95 && color.b > 0.95
    readonly property color triangleColor: whiteSquare ? cutoutColor : "white"

    width: 16
    height: 16
    radius: 4.48
    color: "#ff5252"

    Canvas {
        id: triangle
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = logo.triangleColor
            ctx.beginPath()
            ctx.moveTo(width * 0.34, height * 0.28)
            ctx.lineTo(width * 0.34, height * 0.72)
            ctx.lineTo(width * 0.74, height * 0.50)
            ctx.closePath()
            ctx.fill()
        }
        Connections {
            target: logo
            function onTriangleColorChanged() { triangle.requestPaint() }
        }
    }
}
