import QtQuick
import Brevlin.Frame
import Brevlin.Accounts

// The narrow layout's edit card, above the list while an account is edited: the account's
// fields (a playlist keeps its URL in the server field), save and cancel. No input-mode switch.
Rectangle {
    id: card

    required property AccountManagementController page

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: Theme.app.surface
    border.color: card.page.editing ? Theme.app.accent : Theme.app.border
    Behavior on border.color { ColorAnimation { duration: 200 } }

    Column {
        id: content
        x: 16; y: 16
        width: card.width - 32
        spacing: 12

        PlainText {
            text: card.page.editing ? qsTr("title_edit_iptv_account") : qsTr("title_add_iptv_account")
            font.pixelSize: 18; font.bold: true
        }
        PlainText {
            width: parent.width; wrapMode: Text.Wrap
            text: card.page.editing ? qsTr("subtitle_edit_iptv_account") : qsTr("subtitle_add_iptv_account")
            color: Theme.app.textSecondary
        }
        AccountFields {
            width: parent.width
            page: card.page
            hints: true
            nameIcon: "person"
            usernameIcon: "account_circle"
        }
        ThemeButton {
            objectName: "saveButton"
            width: parent.width; height: 50
            kind: "filled"
            enabled: !card.page.busy
            label: card.page.editing ? qsTr("button_update_account") : qsTr("button_save_account")
            onActivated: card.page.save()
        }
        ThemeButton {
            objectName: "cancelButton"
            visible: card.page.editing
            enabled: !card.page.busy
            label: qsTr("button_cancel")
            onActivated: card.page.cancelEdit()
        }
    }
}
