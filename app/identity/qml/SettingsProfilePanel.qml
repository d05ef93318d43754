import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The profile at the top of the account card.
Item {
    id: root
    required property SettingsPage settings
    implicitHeight: 64

    Row {
        visible: root.settings.hasUser
        spacing: 14
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            width: 56
            height: 56
            radius: 28
            clip: true
            color: Theme.app.surfaceRaised
            Icon {
                anchors.centerIn: parent
                visible: root.settings.photoUrl === ""
                name: "person_outline"
                size: 30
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
            spacing: 2
            PlainText {
                objectName: "profileName"
                visible: root.settings.displayName !== ""
                text: root.settings.displayName
                font.pixelSize: 17
                font.weight: 700
                color: Theme.app.textPrimary
            }
            PlainText {
                objectName: "profileEmail"
                text: root.settings.email
                font.pixelSize: 14
                color: Theme.app.textSecondary
            }
        }
    }
    SettingsListEntry {
        objectName: "guestProfile"
        visible: !root.settings.hasUser && root.settings.guest
        width: parent.width
        enabled: false
        icon: "person_outline"
        title: qsTr("guest_user")
        subtitle: qsTr("guest_mode_notice")
    }
    PlainText {
        objectName: "profileUnknown"
        visible: !root.settings.hasUser && !root.settings.guest
        anchors.verticalCenter: parent.verticalCenter
        text: root.settings.loading ? "…" : qsTr("desktop_settings_profile_unknown")
        color: Theme.app.textSecondary
    }
}
