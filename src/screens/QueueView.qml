import QtQuick
import QtQuick.Layouts
import Virel

// The up-next list over the full-screen player: the queue in play order with the song in play
// marked. Tap a row to play it, the cross to remove it (not the song in play), and drag a row
// by its handle to move it.
Rectangle {
    id: view
    property var controller: null
    property color accent: "#1db954"
    signal closeRequested()

    readonly property real rowHeight: 56
    // The row being dragged and where it would land (-1 while none).
    property int dragFrom: -1
    property int dragTo: -1

    // Opaque, with the dialogs' contrast: the player behind does not show through its rows.
    color: "#282828"
    Accessible.role: Accessible.Pane
    Accessible.name: L.of("up_next")

    // Puts the keyboard in the list, at the song in play (or on the close button when empty).
    function focusList() {
        if (list.count > 0) {
            list.currentIndex = Math.max(0, view.controller.queue.currentRow)
            list.forceActiveFocus()
        } else {
            closeButton.forceActiveFocus()
        }
    }

    // Where the row held at `from` lands when its handle is at `y` of the list's content.
    function landingRow(y) {
        return Math.max(0, Math.min(list.count - 1, Math.floor(y / rowHeight)))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            IconButton {
                id: closeButton
                objectName: "closeQueueButton"
                Accessible.name: L.of("a11y_close_up_next")
                icon: "keyboard_arrow_down"
                iconSize: 32
                color: "white"
                onClicked: view.closeRequested()
            }
            VText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: L.of("up_next")
                color: view.accent
                size: 13
                font.weight: Font.DemiBold
                font.letterSpacing: 1
            }
            Item { Layout.preferredWidth: 48 }
        }

        VText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            visible: list.count === 0
            text: L.of("queue_empty")
            color: "#9e9e9e"
            size: 14
        }

        KeyList {
            id: list
            objectName: "queueList"
            Accessible.name: L.of("up_next")
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: view.controller ? view.controller.queue : null
            interactive: view.dragFrom < 0
            boundsBehavior: Flickable.StopAtBounds
            // Opened at the song in play.
            onVisibleChanged: if (visible && view.controller) positionViewAtIndex(Math.max(0, view.controller.queue.currentRow), ListView.Beginning)

            delegate: Item {
                id: row
                required property int index
                required property string title
                required property string artist
                required property bool current
                width: ListView.view.width
                height: view.rowHeight
                z: dragging ? 2 : 0
                readonly property bool dragging: view.dragFrom === index

                // Enter or Space plays it, Delete removes it, Alt with the up or down arrow moves it.
                signal tapped()
                onTapped: view.controller.playQueued(row.index)
                Accessible.role: Accessible.ListItem
                Accessible.name: L.of("a11y_queue_row", { title: row.title, name: row.artist })
                Accessible.selectable: true
                Accessible.selected: row.current
                Accessible.onPressAction: row.tapped()
                Keys.onDeletePressed: if (!row.current) view.controller.removeQueued(row.index)
                Keys.onPressed: (event) => {
                    if (event.modifiers !== Qt.AltModifier || (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down))
                        return
                    const to = row.index + (event.key === Qt.Key_Up ? -1 : 1)
                    if (to >= 0 && to < list.count) {
                        view.controller.moveQueued(row.index, to)
                        list.currentIndex = to
                    }
                    event.accepted = true
                }

                // Where the dragged row will land.
                Rectangle {
                    visible: view.dragFrom >= 0 && !row.dragging && view.dragTo === row.index
                    anchors.left: parent.left
                    anchors.right: parent.right
                    y: view.dragTo > view.dragFrom ? parent.height - 1 : -1
                    height: 2
                    color: view.accent
                }

                Rectangle {
                    id: body
                    objectName: "queueRow" + row.index
                    width: parent.width
                    height: parent.height
                    radius: 8
                    color: row.dragging ? "#2a2a2a" : row.current ? Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.12)
                                                                    : "transparent"
                    border.width: row.dragging ? 1 : 0
                    border.color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.6)
                    scale: row.dragging ? 1.02 : 1

                    MouseArea {
                        anchors.fill: parent
                        onClicked: row.tapped()
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        spacing: 10
                        Icon {
                            name: row.current ? "equalizer" : "music_note"
                            size: 22
                            color: row.current ? view.accent : Qt.rgba(1, 1, 1, 0.5)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            VText {
                                Layout.fillWidth: true
                                text: row.title
                                size: 14
                                color: row.current ? view.accent : "white"
                                font.weight: row.current ? Font.Bold : Font.Medium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            VText {
                                Layout.fillWidth: true
                                text: row.artist
                                size: 12
                                color: "#9e9e9e"
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        IconButton {
                            objectName: "removeQueued" + row.index
                            visible: !row.current
                            icon: "close"
                            iconSize: 20
                            color: "#9e9e9e"
                            tooltip: L.of("remove_from_queue")
                            onClicked: view.controller.removeQueued(row.index)
                        }
                        Item {
                            objectName: "dragHandle" + row.index
                            Layout.preferredWidth: 40
                            Layout.fillHeight: true
                            Icon {
                                anchors.centerIn: parent
                                name: "drag_handle"
                                size: 22
                                color: row.dragging ? view.accent : "#b3b3b3"
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.SizeVerCursor
                                preventStealing: true
                                drag.target: body
                                drag.axis: Drag.YAxis
                                onPressed: {
                                    view.dragFrom = row.index
                                    view.dragTo = row.index
                                }
                                onPositionChanged: {
                                    if (view.dragFrom === row.index)
                                        view.dragTo = view.landingRow(row.y + body.y + body.height / 2)
                                }
                                onReleased: {
                                    const from = view.dragFrom
                                    const to = view.dragTo
                                    view.dragFrom = -1
                                    view.dragTo = -1
                                    body.y = 0
                                    if (from >= 0 && to >= 0 && from !== to) view.controller.moveQueued(from, to)
                                }
                                onCanceled: {
                                    view.dragFrom = -1
                                    view.dragTo = -1
                                    body.y = 0
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
