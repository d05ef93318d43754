import QtQuick
import Brevlin.Frame

// The interaction primitive of every clickable tile, tab, rail item and circular button: it
// tells its content whether it is highlighted (hovered or focused) and runs its action on a
// click or the activate keys. It never takes the focus by itself.
FocusScope {
    id: root
    readonly property bool hovered: hover.hovered
    readonly property bool focused: root.activeFocus
    readonly property bool highlighted: root.hovered || root.focused
    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: if (root.enabled) root.activated()

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: if (root.enabled) root.activated()
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
                || event.key === Qt.Key_Select) {
            if (!event.isAutoRepeat && root.enabled) root.activated()
            event.accepted = true
        }
    }
}
