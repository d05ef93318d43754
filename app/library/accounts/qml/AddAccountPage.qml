import QtQuick
import QtQuick.Controls
import Brevlin.Frame
import Brevlin.Accounts

// The page of "add-account" (narrow layout): the input-mode switch and the fields of the chosen
// mode, and one button that checks and saves; the controller closes the page once saved. While
// the source is checked an overlay with "account_resolving" covers the form.
ControllerScreen {
    id: root

    readonly property AccountManagementController management: root.controller as AccountManagementController
    readonly property bool singleField: root.management.playlistMode

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Row {
        id: appBar
        height: 56
        x: 8
        spacing: 8
        FocusableTapTarget {
            objectName: "appBarBack"
            width: 48; height: 48
            anchors.verticalCenter: parent.verticalCenter
            onActivated: root.management.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; size: 24; color: Theme.app.textPrimary }
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("title_add_account")
            font.pixelSize: 20
            font.weight: 600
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
            spacing: 12

            PlainText { width: parent.width; wrapMode: Text.Wrap; text: qsTr("subtitle_add_account"); color: Theme.app.textSecondary }
            InputModeSwitch { page: root.management }
            PlainText {
                width: parent.width; wrapMode: Text.Wrap
                text: qsTr("source_lawful_use_disclaimer")
                font.pixelSize: 12; color: Theme.app.textMuted
            }
            FormField {
                objectName: "playlistUrlField"
                errorText: root.management.invalidField === "playlistUrl" ? qsTr(root.management.invalidKey) : ""
                visible: root.singleField
                label: qsTr("label_m3u_url"); hint: qsTr("hint_m3u_url")
                icon: "link"
                text: root.management.playlistUrl
                enabled: !root.management.busy
                onEdited: (value) => root.management.playlistUrl = value
                onSubmitted: root.management.save()
            }
            PlainText {
                visible: root.singleField
                width: parent.width; wrapMode: Text.Wrap
                text: qsTr("m3u_url_help"); font.pixelSize: 12; color: Theme.app.textSecondary
            }
            AccountFields {
                width: parent.width
                page: root.management
                hints: true
                nameOnly: root.singleField
                nameIcon: "label"
                usernameIcon: "account_circle"
            }
            ThemeButton {
                objectName: "addButton"
                width: parent.width; height: 50
                kind: "filled"
                enabled: !root.management.busy
                label: qsTr("button_add_account")
                onActivated: root.management.save()
            }
        }
    }
    WheelScroller { flickable: body }

    ResolvingOverlay {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        visible: root.management.busy
        text: qsTr("account_resolving")
    }
}
