import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame
import Brevlin.Support

// One ticket of the list: subject, unread dot, closed mark, kind and time, and its menu (or a
// progress ring while its close, reopen or delete runs).
FocusableTapTarget {
    id: tile
    required property var modelData
    required property SupportTicketsPageController page
    readonly property bool busy: tile.page && tile.page.busyTicketId === tile.modelData.id

    implicitHeight: content.implicitHeight + 12
    enabled: !tile.busy
    onActivated: tile.page.openTicket(tile.modelData.id)

    Rectangle { anchors.fill: parent; color: tile.highlighted ? Theme.alpha(Theme.app.textPrimary, 0.05) : "transparent" }
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }

    Column {
        id: content
        anchors { left: parent.left; leftMargin: 16; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 6
        Row {
            spacing: 8
            width: parent.width
            PlainText {
                objectName: "ticketSubject"
                width: Math.min(implicitWidth, parent.width - 40)
                text: tile.modelData.subject
                font.weight: 600
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "unreadDot"
                visible: tile.modelData.unread
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: Theme.scheme.error
                Accessible.name: qsTr("support_unread_semantics")
            }
            Icon {
                visible: !tile.modelData.open
                anchors.verticalCenter: parent.verticalCenter
                name: "check_circle"; size: 16
                color: Theme.app.textMuted
            }
        }
        Row {
            spacing: 8
            TicketTypeChip { typeName: tile.modelData.typeName; typeKey: tile.modelData.typeKey }
            PlainText {
                objectName: "ticketUpdated"
                anchors.verticalCenter: parent.verticalCenter
                text: tile.modelData.updated
                font.pixelSize: 12
                color: Theme.app.textMuted
            }
        }
    }

    Item {
        id: trailing
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 40; height: 40
        CircularProgress { anchors.centerIn: parent; visible: tile.busy; size: 20 }
        FocusableTapTarget {
            id: menuButton
            objectName: "ticketMenu"
            anchors.fill: parent
            visible: !tile.busy
            onActivated: menu.popup()
            Icon { anchors.centerIn: parent; name: "more_vert"; color: Theme.app.textSecondary }
        }
        Controls.Menu {
            id: menu
            Controls.MenuItem {
                objectName: "toggleOpenItem"
                height: 48
                text: tile.modelData.open ? qsTr("support_close_ticket") : qsTr("support_reopen_ticket")
                onTriggered: tile.page.toggleOpen(tile.modelData.id)
            }
            Controls.MenuItem {
                height: 48
                text: qsTr("button_delete")
                onTriggered: tile.page.confirmDelete(tile.modelData.id)
            }
        }
    }
}
