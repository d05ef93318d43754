import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Accounts

// The form card: add or edit an account, in separate fields or one playlist URL field; a header
// with its icon, and a save button that shows a spinner in place of its icon while busy.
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

        Row {
            objectName: "formHeader"
            width: parent.width
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Theme.alpha(Theme.app.accent, 0.15)
                Icon {
                    objectName: "formHeaderIcon"
                    anchors.centerIn: parent
                    name: card.page.editing ? "edit" : "add_circle"
                    size: 22
                    color: Theme.app.accent
                }
            }
            Column {
                width: parent.width - 52
                spacing: 2
                PlainText {
                    width: parent.width; wrapMode: Text.Wrap
                    text: card.page.editing ? qsTr("title_edit_iptv_account") : qsTr("title_add_iptv_account")
                    font.pixelSize: 20; font.bold: true; color: Theme.app.textPrimary
                }
                PlainText {
                    width: parent.width; wrapMode: Text.Wrap
                    text: card.page.editing ? qsTr("subtitle_edit_iptv_account") : qsTr("subtitle_add_iptv_account")
                    color: Theme.app.textSecondary
                }
            }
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
            errorText: card.page.invalidField === "playlistUrl" ? qsTr(card.page.invalidKey) : ""
            visible: card.singleField
            label: qsTr("label_m3u_url")
            icon: "link"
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

        FocusableTapTarget {
            id: saveButton
            objectName: "saveButton"
            readonly property string label: card.page.editing ? qsTr("button_update_account") : qsTr("button_save_account")
            width: parent.width; height: 48
            enabled: !card.page.busy
            Accessible.name: saveButton.label
            onActivated: card.page.save()
            Rectangle {
                anchors.fill: parent
                radius: Theme.looks.filledButton.radius
                color: saveButton.enabled ? Theme.looks.filledButton.background : Theme.looks.filledButton.disabledBackground
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.looks.filledButton.radius
                color: Theme.alpha(Theme.looks.filledButton.foreground, saveButton.highlighted ? 0.10 : 0)
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Item {
                    width: 20; height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    Icon {
                        objectName: "saveIcon"
                        anchors.centerIn: parent
                        visible: !card.page.busy
                        name: "save"
                        size: 20
                        color: Theme.looks.filledButton.foreground
                    }
                    CircularProgress {
                        objectName: "saveSpinner"
                        anchors.centerIn: parent
                        visible: card.page.busy
                        size: 18
                        stroke: 2
                        color: Theme.looks.filledButton.disabledForeground
                    }
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: saveButton.label
                    font.pixelSize: 14; font.weight: 600
                    color: saveButton.enabled ? Theme.looks.filledButton.foreground : Theme.looks.filledButton.disabledForeground
                }
            }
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
