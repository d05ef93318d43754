import QtQuick
import Brevlin.Frame

// Takes the place of the sign-up form once the backend waits for the address to be confirmed.
Column {
    id: root
    required property string email
    property int iconSize: 40
    signal back()

    width: parent ? parent.width : 320
    spacing: 16

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "check_circle"
        size: root.iconSize
        color: Theme.app.accent
    }
    AuthHeader {
        titleKey: "title_confirm_email"
        subtitleKey: "message_confirm_email_sent"
        subtitleArgs: ({ email: root.email })
    }
    AuthTextLink {
        anchors.horizontalCenter: parent.horizontalCenter
        labelKey: "link_back_to_login"
        onActivated: root.back()
    }
}
