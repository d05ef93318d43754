import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// One saved account: name (with the active badge), login and server; selects on click.
Rectangle {
    id: tile

    required property string name
    required property string subtitle
    required property bool active
    signal selected()
    signal editRequested()
    signal deleteRequested()

    objectName: "accountTile"
    implicitHeight: 72
    radius: 10
    color: hover.hovered || tile.activeFocus ? Theme.app.surfaceRaised : Theme.app.surfaceAlt
    border.color: tile.active ? Theme.app.accent : Theme.app.border
    activeFocusOnTab: true
    Behavior on color { ColorAnimation { duration: 140 } }
    Keys.onReturnPressed: tile.selected()
    Keys.onSpacePressed: tile.selected()

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tile.selected() }

    Rectangle { visible: tile.active; width: 3; height: parent.height; radius: 1.5; color: Theme.app.accent }

    Column {
        anchors { left: parent.left; leftMargin: 16; right: buttons.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        Row {
            spacing: 8
            PlainText { objectName: "tileName"; text: tile.name; elide: Text.ElideRight; font.bold: true; color: Theme.app.textPrimary }
            Rectangle {
                objectName: "activeBadge"
                visible: tile.active
                radius: 6; color: Theme.app.accent
                width: badge.implicitWidth + 12; height: badge.implicitHeight + 4
                PlainText { id: badge; anchors.centerIn: parent; text: qsTr("desktop_account_active"); color: Theme.app.onAccent; font.pixelSize: 11 }
            }
        }
        PlainText { width: parent.width; text: tile.subtitle; elide: Text.ElideRight; color: Theme.app.textMuted }
    }

    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        ThemeButton { objectName: "editButton"; label: qsTr("button_edit"); onActivated: tile.editRequested() }
        ThemeButton { objectName: "deleteButton"; label: qsTr("button_delete"); onActivated: tile.deleteRequested() }
    }
}
