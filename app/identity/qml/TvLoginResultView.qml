import QtQuick
import Brevlin.Frame

// The end of an approval: an icon, a title and a message, with the buttons the step offers.
CenteredScrollColumn {
    id: root
    property string icon
    property color iconColor: Theme.app.accent
    property string titleKey
    property string message
    property bool showRescan: false
    property bool showOk: false
    signal rescan()
    signal ok()

    maximumWidth: 460

    Column {
        width: parent.width
        spacing: 16
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: root.icon; size: 64; color: root.iconColor }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr(root.titleKey)
            font.pixelSize: 24
            font.weight: 700
        }
        PlainText {
            objectName: "resultMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.app.textSecondary
        }
        ThemeButton {
            objectName: "rescanButton"
            visible: root.showRescan
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "outlined"
            label: qsTr("tv_login_approve_rescan")
            onActivated: root.rescan()
        }
        ThemeButton {
            objectName: "okButton"
            visible: root.showOk
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "filled"
            label: qsTr("button_ok")
            onActivated: root.ok()
        }
    }
}
