import QtQuick

// A spinning progress ring: an arc of `color` with a `stroke`-wide line.
Item {
    id: ring
    property color color: "white"
    property real stroke: 4
    property real size: 36
    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = ring.stroke
            ctx.lineCap = "round"
            ctx.strokeStyle = ring.color
            const r = (Math.min(width, height) - ring.stroke) / 2
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        Connections {
            target: ring
            function onColorChanged() { canvas.requestPaint() }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            // Only while it can be seen: not in a minimised or hidden window.
            running: ring.visible && ring.Window.visibility !== Window.Minimized
                     && ring.Window.visibility !== Window.Hidden
        }
    }
}
