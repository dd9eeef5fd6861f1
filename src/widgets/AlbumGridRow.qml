import QtQuick
import Virel

// A row of an album grid in a list: its albums side by side, `columns` to a row. The list's
// current row holds the focus; Left and Right move between its albums, and the arrow past
// either end goes on to the neighbouring row. Enter, Space or a tap opens an album.
Item {
    id: row
    property var albums: []              // never undefined: a reused row may be handed none
    property int columns: 1
    property int currentColumn: 0
    signal albumOpened(var album)
    signal tapped()

    readonly property var list: ListView.view
    readonly property real spacing: 16
    readonly property real tileWidth: (width - 32 - (columns - 1) * spacing) / Math.max(1, columns)
    readonly property var currentAlbum: albums.length > 0 ? albums[Math.min(currentColumn, albums.length - 1)] : null

    focus: ListView.isCurrentItem
    implicitHeight: tileWidth + 58 + 16
    Accessible.role: Accessible.ListItem
    Accessible.name: currentAlbum && currentTile ? currentTile.Accessible.name : ""
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.selectable: true
    Accessible.selected: ListView.isCurrentItem
    Accessible.onPressAction: row.tapped()
    // (The repeater's count changes as it makes its tiles: the binding looks again then.)
    readonly property var currentTile: tiles.count > 0 ? tiles.itemAt(Math.min(currentColumn, tiles.count - 1)) : null

    onTapped: if (currentAlbum) row.albumOpened(currentAlbum)
    Keys.onLeftPressed: (event) => {
        if (currentColumn > 0) currentColumn--
        else if (list && list.currentIndex > 0) { list.decrementCurrentIndex(); list.currentItem.currentColumn = columns - 1 }
    }
    Keys.onRightPressed: (event) => {
        if (currentColumn < albums.length - 1) currentColumn++
        else if (list && list.currentIndex < list.count - 1) { list.incrementCurrentIndex(); list.currentItem.currentColumn = 0 }
    }

    Row {
        x: 16
        spacing: row.spacing
        // What each tile reads and does, reached through its parent (the row's id is not seen
        // inside the repeater's items).
        readonly property real tileWidth: row.tileWidth
        readonly property bool rowFocused: row.activeFocus
        readonly property int currentColumn: row.currentColumn
        function open(column, album) {
            row.currentColumn = column
            row.albumOpened(album)
        }
        Repeater {
            id: tiles
            model: row.albums
            AlbumTile {
                id: tile
                required property var modelData
                required property int index
                readonly property var strip: tile.parent
                objectName: "albumTile"
                width: tile.strip ? tile.strip.tileWidth : 0
                album: tile.modelData
                current: tile.strip ? tile.strip.rowFocused && tile.index === tile.strip.currentColumn : false
                onOpened: if (tile.strip) tile.strip.open(tile.index, tile.modelData)
            }
        }
    }
}
