import QtQuick
import Brevlin.Frame
import Brevlin.Accounts

// The separate fields of an account: name, server URL, username and password (Enter in the
// password saves); a playlist being edited shows only its name and address (Enter there saves).
// Disabled while the form is busy.
Column {
    id: root
    required property AccountManagementController page
    property bool hints: false
    // Only the name, below the playlist URL field of the single-field mode.
    property bool nameOnly: false
    // The icons in front of the name and the username (each layout has its own).
    property string nameIcon: "badge"
    property string usernameIcon: "person"

    spacing: 12

    FormField {
        objectName: "nameField"
        icon: root.nameIcon
        label: qsTr("label_account_name"); hint: root.hints ? qsTr("hint_account_name") : ""
        text: root.page.name
        enabled: !root.page.busy
        onEdited: (value) => root.page.name = value
    }
    FormField {
        objectName: "serverUrlField"
        errorText: root.page.invalidField === "serverUrl" ? qsTr(root.page.invalidKey) : ""
        icon: "dns"
        visible: !root.nameOnly
        label: root.page.editingPlaylist ? qsTr("label_m3u_url") : qsTr("label_server_url")
        hint: !root.hints ? "" : root.page.editingPlaylist ? qsTr("hint_m3u_url") : qsTr("hint_server_url")
        text: root.page.serverUrl
        enabled: !root.page.busy
        onEdited: (value) => root.page.serverUrl = value
        onSubmitted: if (root.page.editingPlaylist) root.page.save()
    }
    FormField {
        objectName: "usernameField"
        errorText: root.page.invalidField === "username" ? qsTr(root.page.invalidKey) : ""
        icon: root.usernameIcon
        visible: !root.nameOnly && !root.page.editingPlaylist
        label: qsTr("label_username"); hint: root.hints ? qsTr("hint_username") : ""
        text: root.page.username
        enabled: !root.page.busy
        onEdited: (value) => root.page.username = value
    }
    FormField {
        objectName: "passwordField"
        errorText: root.page.invalidField === "password" ? qsTr(root.page.invalidKey) : ""
        icon: "lock"
        visible: !root.nameOnly && !root.page.editingPlaylist
        label: qsTr("label_password"); hint: root.hints ? qsTr("hint_password") : ""
        text: root.page.password
        obscured: true
        enabled: !root.page.busy
        onEdited: (value) => root.page.password = value
        onSubmitted: root.page.save()
    }
}
