import QtQuick
import Qt5Compat.GraphicalEffects
import Virel

// The player's blurred cover: the picture scaled to cover the area, through a Gaussian blur
// of sigma 45 (drawn on a small copy with the sigma scaled to match, then enlarged, which
// looks the same and costs a fraction). Nothing when the source has no picture.
Item {
    id: backdrop
    property string source
    readonly property bool showingPicture: picture.status === Image.Ready && picture.implicitWidth > 0
    readonly property int work: 96  // side of the small copy that is blurred
    clip: true

    Item {
        id: small
        width: backdrop.work
        height: backdrop.work
        visible: false
        Image {
            id: picture
            anchors.fill: parent
            source: backdrop.source.length > 0 ? "image://artwork/" + encodeURIComponent(backdrop.source) : ""
            sourceSize: Qt.size(backdrop.work * 2, backdrop.work * 2)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
        }
    }
    GaussianBlur {
        visible: backdrop.showingPicture
        source: small
        width: backdrop.work
        height: backdrop.work
        // sigma 45 at the page's size, expressed at the small copy's size
        deviation: Math.max(1, 45 * backdrop.work / Math.max(backdrop.width, backdrop.height, 1))
        radius: Math.ceil(deviation * 3)
        samples: Math.min(2 * radius + 1, 65)
        transformOrigin: Item.TopLeft
        scale: Math.max(backdrop.width, backdrop.height) / backdrop.work
        x: (backdrop.width - width * scale) / 2
        y: (backdrop.height - height * scale) / 2
    }
}
