import QtQuick
import Brevlin.Frame

// The interaction primitive of every clickable tile, tab, rail item and circular button: it
// tells its content whether it is highlighted (hovered or focused) and runs its action on a
// click or the activate keys. It never takes the focus by itself. While the keyboard focus is on
// it, an accent ring follows its outline, so the focus can be seen from across the room.
FocusScope {
    id: root
    readonly property bool hovered: hover.hovered
    readonly property bool focused: root.activeFocus
    readonly property bool highlighted: root.hovered || root.focused
    // The corner radius of the focus ring (the target's own shape) and how far inside the
    // target's bounds it sits.
    property real focusRadius: 6
    property real focusInset: 0
    property real focusInsetX: root.focusInset
    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: if (root.enabled) root.activated()

    Rectangle {
        objectName: "focusRing"
        z: 100
        anchors.fill: parent
        anchors.topMargin: root.focusInset
        anchors.bottomMargin: root.focusInset
        anchors.leftMargin: root.focusInsetX
        anchors.rightMargin: root.focusInsetX
        visible: root.activeFocus
        radius: root.focusRadius
        color: "transparent"
        border.width: 2
        border.color: Theme.app.accent
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    // A MouseArea, not a TapHandler: Qt offers a press to the pointer handlers of every item
    // under it even once an item above took it, so a tap on a toast or a dialog's barrier would
    // also open the tile beneath.
    MouseArea {
        anchors.fill: parent
        onClicked: if (root.enabled) root.activated()
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
                || event.key === Qt.Key_Select) {
            if (!event.isAutoRepeat && root.enabled) root.activated()
            event.accepted = true
        }
    }
}
