import QtQuick
import Virel

// A list the keyboard reaches as one Tab stop: the arrow keys move the current row (ringed in
// the accent colour while the list has the focus, and given the focus so its own keys work),
// Home, End, Page Up and Page Down jump, and a typed letter moves to the next row whose title
// starts with it. Give it an Accessible.name.
ListView {
    id: list
    // Whether typed letters look for a title (the model's rows have a `title` or a `song`).
    property bool searchesTitles: true

    activeFocusOnTab: true
    keyNavigationEnabled: true
    Accessible.role: Accessible.List

    onCurrentItemChanged: if (currentItem) currentItem.focus = true

    function moveTo(row) {
        if (count === 0)
            return
        currentIndex = Math.max(0, Math.min(count - 1, row))
        positionViewAtIndex(currentIndex, ListView.Contain)
    }
    readonly property int pageRows: Math.max(1, Math.floor((orientation === ListView.Vertical ? height : width)
                                                           / Math.max(1, currentItem ? (orientation === ListView.Vertical ? currentItem.height : currentItem.width) : 56)) - 1)
    Keys.onPressed: (event) => {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (plain && event.key === Qt.Key_Home) list.moveTo(0)
        else if (plain && event.key === Qt.Key_End) list.moveTo(list.count - 1)
        else if (plain && event.key === Qt.Key_PageUp) list.moveTo(list.currentIndex - list.pageRows)
        else if (plain && event.key === Qt.Key_PageDown) list.moveTo(list.currentIndex + list.pageRows)
        else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) && plain
                 && list.currentItem && list.currentItem.tapped)
            list.currentItem.tapped()
        else if (list.searchesTitles && event.text.trim().length === 1 && (plain || event.modifiers === Qt.ShiftModifier)) {
            const row = FocusKeys.nextStartingWith(list.model, list.currentIndex, event.text)
            if (row < 0)
                return
            list.moveTo(row)
        } else
            return
        event.accepted = true
    }

    // The focus ring around the current row.
    Rectangle {
        objectName: "currentRowRing"
        z: 10
        visible: list.activeFocus && list.currentItem !== null
        x: list.currentItem ? list.currentItem.x : 0
        y: list.currentItem ? list.currentItem.y : 0
        width: list.currentItem ? list.currentItem.width : 0
        height: list.currentItem ? list.currentItem.height : 0
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: AppThemeScope.theme ? AppThemeScope.theme.accentColor : "#1db954"
    }
}
