import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The head of the compact and TV settings: the guest card, or the signed-in user's profile.
Item {
    id: root
    required property SettingsPage settings
    implicitHeight: root.settings.guest ? guestCard.height + 16 : 80

    Rectangle {
        id: guestCard
        objectName: "guestCard"
        visible: root.settings.guest
        x: 16
        width: root.width - 32
        height: guestColumn.implicitHeight + 32
        radius: 10
        color: Theme.app.surfaceRaised
        Column {
            id: guestColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            PlainText { text: qsTr("guest_user"); font.pixelSize: 16; font.weight: 700; color: Theme.app.textPrimary }
            PlainText {
                width: parent.width; wrapMode: Text.Wrap
                text: qsTr("guest_mode_notice"); color: Theme.app.textSecondary
            }
            ThemeButton {
                objectName: "guestSignInButton"
                kind: "filled"
                label: qsTr("guest_sign_in_button")
                onActivated: root.settings.openSignIn()
            }
        }
    }
    SettingsListEntry {
        objectName: "profileEntry"
        visible: !root.settings.guest
        width: root.width
        enabled: false
        icon: "person_outline"
        title: root.settings.displayName !== "" ? root.settings.displayName : qsTr("desktop_settings_section_account")
        subtitle: root.settings.hasUser ? root.settings.email
                                        : root.settings.loading ? "…" : qsTr("desktop_settings_profile_unknown")
    }
}
