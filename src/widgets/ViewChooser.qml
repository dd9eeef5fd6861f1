import QtQuick
import Virel

// How the music is shown: songs, albums, artists, genres or folders.
OptionChooser {
    icon: "view_module"
    options: ["songs", "albums", "artists", "genres", "folders"]
    keyPrefix: "view_"
    namePrefix: "view"
    heading: L.of("view_by")
}
