import QtQuick
import Brevlin.Frame

// One saved account: name (with the active badge), login and server, the line's info lines;
// selects on a click beside the buttons or on the activate keys while focused.
FocusScope {
    id: tile

    required property string name
    required property string subtitle
    required property bool active
    required property var infoLines
    signal selected()
    signal editRequested()
    signal deleteRequested()

    objectName: "accountTile"
    implicitHeight: Math.max(72, details.implicitHeight + 24)
    activeFocusOnTab: true
    Keys.onReturnPressed: tile.selected()
    Keys.onEnterPressed: tile.selected()
    Keys.onSpacePressed: tile.selected()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: hover.hovered || tile.activeFocus ? Theme.app.surfaceRaised : Theme.app.background
        border.color: tile.active ? Theme.app.accent : Theme.app.border
        Behavior on color { ColorAnimation { duration: 140 } }
    }
    HoverHandler { id: hover }

    // The select area leaves the buttons out, so a click on them never selects as well.
    Item {
        objectName: "selectArea"
        anchors { left: parent.left; right: buttons.left; top: parent.top; bottom: parent.bottom }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        MouseArea { anchors.fill: parent; onClicked: tile.selected() }
    }

    Rectangle {
        objectName: "activeBar"
        visible: tile.active
        width: 3; height: parent.height - 2; y: 1; x: 1
        radius: 1.5
        color: Theme.app.accent
    }

    Column {
        id: details
        anchors { left: parent.left; leftMargin: 16; right: buttons.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        Row {
            width: parent.width
            spacing: 8
            PlainText {
                objectName: "tileName"
                width: Math.min(implicitWidth, parent.width - (badgeBox.visible ? badgeBox.width + 8 : 0))
                text: tile.name
                elide: Text.ElideRight
                font.bold: true
                color: Theme.app.textPrimary
            }
            Rectangle {
                id: badgeBox
                objectName: "activeBadge"
                visible: tile.active
                radius: 6; color: Theme.app.accent
                width: badge.implicitWidth + 12; height: badge.implicitHeight + 4
                PlainText { id: badge; anchors.centerIn: parent; text: qsTr("desktop_account_active"); color: Theme.app.onAccent; font.pixelSize: 11 }
            }
        }
        PlainText { objectName: "tileSubtitle"; width: parent.width; text: tile.subtitle; elide: Text.ElideRight; color: Theme.app.textMuted }
        Repeater {
            model: tile.infoLines
            delegate: PlainText {
                required property var modelData
                objectName: "infoLine"
                width: details.width
                elide: Text.ElideRight
                font.pixelSize: 12
                text: Texts.fill(qsTr(modelData.key), modelData.args)
                color: modelData.error ? Theme.status.error : Theme.app.textMuted
            }
        }
    }

    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        TileIconButton { objectName: "editButton"; icon: "edit"; label: qsTr("button_edit"); onActivated: tile.editRequested() }
        TileIconButton {
            objectName: "deleteButton"; icon: "delete"; label: qsTr("button_delete")
            hoverTint: Theme.status.error
            onActivated: tile.deleteRequested()
        }
    }
}
