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
    Row {
        objectName: "profileEntry"
        visible: !root.settings.guest
        x: 16
        width: root.width - 32
        height: 80
        spacing: 16
        Rectangle {
            objectName: "profileAvatar"
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 24
            clip: true
            color: Theme.app.surfaceRaised
            Icon {
                anchors.centerIn: parent
                visible: root.settings.photoUrl === ""
                name: "person_outline"
                size: 26
                color: Theme.app.textSecondary
            }
            ArtworkImage {
                anchors.fill: parent
                visible: root.settings.photoUrl !== ""
                imageUrl: root.settings.photoUrl
                fallbackIcon: "person_outline"
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48 - 16
            spacing: 2
            PlainText {
                objectName: "profileTitle"
                width: parent.width
                elide: Text.ElideRight
                text: root.settings.displayName !== "" ? root.settings.displayName : qsTr("desktop_settings_section_account")
                font.pixelSize: 16
                font.weight: 700
                color: Theme.app.textPrimary
            }
            PlainText {
                objectName: "profileSubtitle"
                width: parent.width
                elide: Text.ElideRight
                text: root.settings.hasUser ? root.settings.email
                                            : root.settings.loading ? "…" : qsTr("desktop_settings_profile_unknown")
                font.pixelSize: 13
                color: Theme.app.textMuted
            }
        }
    }
}
