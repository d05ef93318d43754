import QtQuick
import Brevlin.Frame
import Brevlin.Accounts

// One saved account of the narrow list: an avatar with the name's first letter, the name, the
// username, the server URL and the line's info lines, and the edit and delete buttons; a tap
// beside the buttons selects the account. There is no active marker here.
Item {
    id: tile

    required property string name
    required property string initial
    required property string username
    required property string serverUrl
    required property var infoLines
    signal selected()
    signal editRequested()
    signal deleteRequested()

    objectName: "accountTile"
    implicitHeight: Math.max(72, details.implicitHeight + 24)

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.app.background
        border.color: Theme.app.border
    }
    // The select area leaves the buttons out, so a tap on them never selects as well.
    Item {
        objectName: "selectArea"
        anchors { left: parent.left; right: buttons.left; top: parent.top; bottom: parent.bottom }
        MouseArea { anchors.fill: parent; onClicked: tile.selected() }
    }

    Rectangle {
        id: avatar
        objectName: "avatar"
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 40; height: 40; radius: 20
        color: Theme.app.accent
        PlainText {
            objectName: "avatarLetter"
            anchors.centerIn: parent
            text: tile.initial
            font.pixelSize: 18
            font.bold: true
            color: Theme.app.onAccent
        }
    }

    Column {
        id: details
        anchors { left: avatar.right; leftMargin: 12; right: buttons.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        PlainText { objectName: "tileName"; width: parent.width; text: tile.name; elide: Text.ElideRight; font.bold: true }
        PlainText {
            objectName: "tileUsername"
            visible: tile.username !== ""
            width: parent.width; text: tile.username; elide: Text.ElideRight; color: Theme.app.textSecondary
        }
        PlainText { objectName: "tileServer"; width: parent.width; text: tile.serverUrl; elide: Text.ElideRight; color: Theme.app.textMuted }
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
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        TileIconButton { objectName: "editButton"; icon: "edit"; label: qsTr("button_edit"); onActivated: tile.editRequested() }
        TileIconButton {
            objectName: "deleteButton"; icon: "delete"; label: qsTr("button_delete")
            hoverTint: Theme.status.error
            onActivated: tile.deleteRequested()
        }
    }
}
