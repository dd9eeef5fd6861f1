import QtQuick

// The player's blurred cover: the picture scaled to cover the area, through a Gaussian blur
// of sigma 45 (worked out once on a small copy with the sigma scaled to match, then enlarged,
// which looks the same and costs a fraction). Nothing when the source has no picture.
Item {
    id: backdrop
    property string source
    readonly property bool showingPicture: picture.status === Image.Ready && picture.implicitWidth > 0
    readonly property int work: 96  // side of the small copy that is blurred
    // sigma 45 at the page's size, expressed at the small copy's size
    readonly property real deviation: Math.max(1, 45 * work / Math.max(width, height, 1))
    clip: true

    Image {
        id: picture
        visible: backdrop.showingPicture
        width: backdrop.work
        height: backdrop.work
        source: backdrop.source.length > 0
                ? "image://artwork/" + encodeURIComponent(backdrop.source) + "?blur=" + backdrop.deviation.toFixed(2) : ""
        sourceSize: Qt.size(backdrop.work, backdrop.work)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        smooth: true
        transformOrigin: Item.TopLeft
        scale: Math.max(backdrop.width, backdrop.height) / backdrop.work
        x: (backdrop.width - width * scale) / 2
        y: (backdrop.height - height * scale) / 2
    }
}
