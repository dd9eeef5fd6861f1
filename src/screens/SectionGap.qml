import QtQuick
import Virel

// A section header of the settings page with the larger gap that separates it from the
// section above.
Item {
    property alias textKey: header.textKey
    implicitWidth: header.implicitWidth
    implicitHeight: header.implicitHeight + 16
    SectionHeader {
        id: header
        anchors.bottom: parent.bottom
    }
}
