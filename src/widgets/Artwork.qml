import QtQuick

// The square cover view: the first picture embedded in a local file, or the placeholder
// (0xFF282828 with an accent music note) when artwork is off, there is no source, the source
// is an address, or the file has no picture.
Item {
    id: artwork
    property string source
    property real size: 52
    property real radius: 8

    width: size
    height: size

    readonly property var theme: AppThemeScope.theme
    readonly property bool wanted: (theme ? theme.showArtwork : true) && source.length > 0

    // A file without a picture answers an empty one.
    readonly property bool hasPicture: picture.status === Image.Ready && picture.implicitWidth > 0

    Rectangle {
        anchors.fill: parent
        radius: artwork.radius
        color: "#282828"
        visible: !artwork.hasPicture
        Icon {
            anchors.centerIn: parent
            name: "music_note"
            size: artwork.size * 0.4
            color: artwork.theme ? artwork.theme.accentColor : "#1db954"
        }
    }

    Image {
        id: picture
        anchors.fill: parent
        visible: artwork.hasPicture
        // A new source starts a new request; the provider answers cached pictures without
        // reading the file again, with the corners already rounded (no mask layer per cover).
        // A picture shown a moment ago (a row scrolled back into view) comes from the image
        // cache at once, without the placeholder in between.
        source: artwork.wanted ? "image://artwork/" + encodeURIComponent(artwork.source)
                                 + "?radius=" + Math.round(artwork.radius * Screen.devicePixelRatio) : ""
        sourceSize: Qt.size(Math.ceil(artwork.size * Screen.devicePixelRatio), Math.ceil(artwork.size * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        smooth: true
    }
}
