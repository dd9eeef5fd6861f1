import QtQuick

// Keeps the control with the keyboard focus in view of `flickable` when the focus moves to one
// inside its content (Tab and Shift+Tab through a page taller than the window).
Item {
    id: follower
    property Flickable flickable: parent
    width: 0
    height: 0

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() { follower.follow(follower.Window.window.activeFocusItem) }
    }
    function follow(item) {
        let inside = item
        while (inside && inside !== flickable.contentItem)
            inside = inside.parent
        if (!inside)
            return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        if (top < flickable.contentY)
            flickable.contentY = Math.max(flickable.originY, top - 16)
        else if (top + item.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(top + item.height + 16 - flickable.height,
                                          flickable.originY + flickable.contentHeight - flickable.height)
    }
}
