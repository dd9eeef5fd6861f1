import QtQuick

// The frameless window's resize grips: a band of `grip` pixels inside each edge and a
// `corner`-sized square in each corner, each with its resize cursor; a press hands the resize to `startResize`
// (the window host). Off while `active` is false (a maximised or full-screen window).
Item {
    id: grips
    property bool active: true
    property int grip: 6
    property int corner: 12  // corners take a larger square, easier to catch
    signal startResize(int edges)

    visible: active

    component Grip: MouseArea {
        property int edges
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        onPressed: (mouse) => { grips.startResize(edges); mouse.accepted = true }
    }

    Grip {
        objectName: "gripLeft"
        edges: Qt.LeftEdge
        x: 0; y: grips.corner; width: grips.grip; height: grips.height - 2 * grips.corner
        cursorShape: Qt.SizeHorCursor
    }
    Grip {
        objectName: "gripRight"
        edges: Qt.RightEdge
        x: grips.width - grips.grip; y: grips.corner; width: grips.grip; height: grips.height - 2 * grips.corner
        cursorShape: Qt.SizeHorCursor
    }
    Grip {
        objectName: "gripTop"
        edges: Qt.TopEdge
        x: grips.corner; y: 0; width: grips.width - 2 * grips.corner; height: grips.grip
        cursorShape: Qt.SizeVerCursor
    }
    Grip {
        objectName: "gripBottom"
        edges: Qt.BottomEdge
        x: grips.corner; y: grips.height - grips.grip; width: grips.width - 2 * grips.corner; height: grips.grip
        cursorShape: Qt.SizeVerCursor
    }
    Grip {
        objectName: "gripTopLeft"
        edges: Qt.TopEdge | Qt.LeftEdge
        x: 0; y: 0; width: grips.corner; height: grips.corner
        cursorShape: Qt.SizeFDiagCursor
    }
    Grip {
        objectName: "gripBottomRight"
        edges: Qt.BottomEdge | Qt.RightEdge
        x: grips.width - grips.corner; y: grips.height - grips.corner; width: grips.corner; height: grips.corner
        cursorShape: Qt.SizeFDiagCursor
    }
    Grip {
        objectName: "gripTopRight"
        edges: Qt.TopEdge | Qt.RightEdge
        x: grips.width - grips.corner; y: 0; width: grips.corner; height: grips.corner
        cursorShape: Qt.SizeBDiagCursor
    }
    Grip {
        objectName: "gripBottomLeft"
        edges: Qt.BottomEdge | Qt.LeftEdge
        x: 0; y: grips.height - grips.corner; width: grips.corner; height: grips.corner
        cursorShape: Qt.SizeBDiagCursor
    }
}
