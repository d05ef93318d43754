import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Accounts

// The form card: add or edit an account, in separate fields or one playlist URL field.
Rectangle {
    id: card

    required property AccountManagementController page
    readonly property bool singleField: card.page.playlistMode && !card.page.editing

    implicitHeight: content.implicitHeight + 48
    radius: 12
    color: Theme.app.surface
    border.color: Theme.app.border

    Column {
        id: content
        x: 24; y: 24
        width: card.width - 48
        spacing: 12

        PlainText {
            text: card.page.editing ? qsTr("title_edit_iptv_account") : qsTr("title_add_iptv_account")
            font.pixelSize: 20; font.bold: true; color: Theme.app.textPrimary
        }
        PlainText {
            width: parent.width; wrapMode: Text.Wrap
            text: card.page.editing ? qsTr("subtitle_edit_iptv_account") : qsTr("subtitle_add_iptv_account")
            color: Theme.app.textSecondary
        }
        InputModeSwitch {
            visible: !card.page.editing && card.page.playlistModeAvailable
            page: card.page
        }
        PlainText {
            visible: !card.page.editing
            width: parent.width; wrapMode: Text.Wrap
            text: qsTr("source_lawful_use_disclaimer")
            font.pixelSize: 12; color: Theme.app.textMuted
        }

        FormField {
            objectName: "playlistUrlField"
            visible: card.singleField
            label: qsTr("label_m3u_url")
            text: card.page.playlistUrl
            enabled: !card.page.busy
            onEdited: (value) => card.page.playlistUrl = value
            onSubmitted: card.page.save()
        }
        PlainText {
            visible: card.singleField
            width: parent.width; wrapMode: Text.Wrap
            text: qsTr("m3u_url_help"); font.pixelSize: 12; color: Theme.app.textSecondary
        }
        AccountFields {
            width: parent.width
            page: card.page
            nameOnly: card.singleField
        }

        ThemeButton {
            objectName: "saveButton"
            width: parent.width; height: 48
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
