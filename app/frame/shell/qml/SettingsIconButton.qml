import QtQuick
import Brevlin.Frame

// The settings button of the top bar, with the unread dot of the support inbox.
FocusableTapTarget {
    id: root
    property bool active: false
    property bool unread: false

    implicitWidth: 42
    implicitHeight: 42
    Accessible.name: qsTr("nav_settings")
    AppToolTip { visible: root.hovered; text: qsTr("nav_settings") }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.highlighted ? Theme.app.surfaceRaised : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.highlightMs } }
    }
    Icon {
        id: icon
        objectName: "settingsIcon"
        anchors.centerIn: parent
        name: "settings"
        size: 22
        color: root.active ? Theme.app.accent : Theme.app.textSecondary
    }
    Rectangle {
        objectName: "unreadDot"
        visible: root.unread
        width: 9
        height: 9
        radius: 4.5
        x: icon.x + icon.width - 6
        y: icon.y - 2
        color: Theme.status.error
        border.width: 1.5
        border.color: Theme.app.surface
    }
}
