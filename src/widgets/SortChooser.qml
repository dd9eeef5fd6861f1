import QtQuick
import Virel

// The order of a song list: a flat button with the current order's name that opens a menu of
// the orders (date added, title, artist, album).
OptionChooser {
    property string order: "added"
    icon: "sort"
    value: order
    options: ["added", "title", "artist", "album"]
    keyPrefix: "sort_"
    namePrefix: "sort"
    heading: L.of("sort_by")
}
