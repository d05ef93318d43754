import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Accounts

// The saved accounts: one tile per account, the active one marked; the empty block when none.
Rectangle {
    id: card

    required property AccountManagementController page

    implicitHeight: content.implicitHeight + 48
    radius: 12
    color: Theme.app.surface
    border.color: Theme.app.border

    Column {
        id: content
        x: 24; y: 24
        width: card.width - 48
        spacing: 10

        Row {
            spacing: 10
            Icon { name: "dns"; size: 22; color: Theme.app.accent; anchors.verticalCenter: parent.verticalCenter }
            PlainText { text: qsTr("section_saved_accounts"); font.pixelSize: 20; font.bold: true; color: Theme.app.textPrimary }
        }

        EmptyStateView {
            objectName: "accountsEmpty"
            visible: card.page.accounts.count === 0
            width: parent.width
            icon: "playlist_add"
            title: qsTr("desktop_accounts_empty")
            subtitle: qsTr("desktop_accounts_empty_detail")
        }

        Repeater {
            model: card.page.accounts
            delegate: AccountTile {
                required property int index
                width: content.width
                onSelected: card.page.selectAccount(index)
                onEditRequested: card.page.startEdit(index)
                onDeleteRequested: card.page.removeAccount(index)
            }
        }
    }
}
