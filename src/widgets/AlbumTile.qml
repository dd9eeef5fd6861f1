import QtQuick
import Virel

// One album of a grid: its cover at the tile's width, its title, album artist and year. A tap
// (or Enter, Space, a reader's press) opens it.
Item {
    id: tile
    property var album                  // index, title, artist, variousArtists, year, cover
    property bool current: false        // ringed while its grid row has the focus
    signal opened()

    readonly property var theme: AppThemeScope.theme
    readonly property real tileRadius: theme ? theme.tileRadius : 8
    readonly property string titleText: album && album.title.length > 0 ? album.title : L.of("unknown_album")
    readonly property string artistText: !album ? "" : album.variousArtists ? L.of("various_artists")
                                         : album.artist.length > 0 ? album.artist : L.of("unknown_artist")

    implicitHeight: width + 58
    Accessible.role: Accessible.Button
    Accessible.name: L.of("a11y_album_tile", { title: titleText, artist: artistText })
    Accessible.description: L.of("a11y_open_album")
    Accessible.onPressAction: tile.opened()

    Artwork {
        id: cover
        source: tile.album ? tile.album.cover : ""
        size: tile.width
        radius: tile.tileRadius
    }
    Rectangle {
        objectName: "albumTileRing"
        anchors.fill: cover
        anchors.margins: -3
        radius: tile.tileRadius + 3
        color: "transparent"
        border.width: 2
        border.color: tile.theme ? tile.theme.accentColor : "#1db954"
        visible: tile.current
    }
    Column {
        anchors.top: cover.bottom
        anchors.topMargin: 6
        width: parent.width
        spacing: 1
        VText {
            width: parent.width
            text: tile.titleText
            size: 14
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VText {
            width: parent.width
            text: tile.album && tile.album.year > 0 ? tile.artistText + " · " + tile.album.year : tile.artistText
            size: 12
            color: "#9e9e9e"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.opened()
    }
}
