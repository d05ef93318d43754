import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Accounts

// The page of "account-management" (narrow layout): an app bar with the support, add and logout
// actions; the edit card above the saved accounts while one is edited; the empty state when
// there are none. Accounts are added on a page of their own.
ControllerScreen {
    id: root

    readonly property AccountManagementController management: root.controller as AccountManagementController
    readonly property bool hasAccounts: root.management.accounts.count > 0

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        PlainText {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: qsTr("title_account_management")
            font.pixelSize: 20
            font.weight: 600
        }
        Row {
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            TileIconButton {
                objectName: "supportButton"
                visible: root.management.supportAvailable
                icon: "support_agent"
                label: qsTr("support_title")
                badge: root.management.supportUnread
                onActivated: root.management.openSupport()
            }
            TileIconButton {
                objectName: "addAccountAction"
                icon: "add"
                label: qsTr("button_add_account")
                onActivated: root.management.openAddAccount()
            }
            TileIconButton {
                objectName: "logoutButton"
                icon: root.management.guest ? "login" : "logout"
                label: root.management.guest ? qsTr("button_sign_in_or_register") : qsTr("dialog_logout_title")
                onActivated: root.management.signOut()
            }
        }
    }

    Flickable {
        id: body
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true

        Column {
            id: column
            x: 16; y: 16
            width: body.width - 32
            spacing: 24

            EditAccountCard {
                objectName: "editCard"
                visible: root.management.editing
                width: parent.width
                page: root.management
            }

            Rectangle {
                objectName: "savedList"
                visible: root.hasAccounts
                width: parent.width
                implicitHeight: list.implicitHeight + 32
                radius: 12
                color: Theme.app.surface
                border.color: Theme.app.border
                Column {
                    id: list
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 10
                    Row {
                        spacing: 10
                        Icon { name: "list"; size: 22; color: Theme.app.accent; anchors.verticalCenter: parent.verticalCenter }
                        PlainText { text: qsTr("section_saved_accounts"); font.pixelSize: 18; font.bold: true }
                    }
                    Repeater {
                        model: root.management.accounts
                        delegate: CompactAccountTile {
                            required property int index
                            width: list.width
                            onSelected: root.management.selectAccount(index)
                            onEditRequested: root.management.startEdit(index)
                            onDeleteRequested: root.management.removeAccount(index)
                        }
                    }
                }
            }

            Column {
                objectName: "accountsEmpty"
                visible: !root.hasAccounts && !root.management.editing
                width: parent.width
                spacing: 12
                Item { width: 1; height: 24 }
                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "live_tv"; size: 64; color: Theme.app.textMuted }
                PlainText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("accounts_empty_title")
                    font.pixelSize: 18
                    font.bold: true
                }
                PlainText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("accounts_empty_subtitle")
                    color: Theme.app.textSecondary
                }
                ThemeButton {
                    objectName: "emptyAddButton"
                    width: parent.width; height: 50
                    kind: "filled"
                    label: qsTr("button_add_account")
                    onActivated: root.management.openAddAccount()
                }
            }
        }
    }

    ResolvingOverlay {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        visible: root.management.busy
    }
}
