import QtQuick
import Brevlin.Frame

// While the browser has the Google sign-in: what the program waits for, and the way out.
Column {
    id: root
    signal cancel()

    objectName: "googleWaitNotice"
    width: parent ? parent.width : 320
    spacing: 4

    PlainText {
        width: root.width
        text: qsTr("auth_google_waiting")
        color: Theme.app.textSecondary
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    AuthTextLink {
        objectName: "cancelGoogleLink"
        anchors.horizontalCenter: parent.horizontalCenter
        labelKey: "button_cancel"
        onActivated: root.cancel()
    }
}
