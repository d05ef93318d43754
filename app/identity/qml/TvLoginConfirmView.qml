import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The code to approve and the warning, before anything is sent; both buttons wait while the call
// runs.
CenteredScrollColumn {
    id: root
    required property ApproveTvLoginController flow
    readonly property bool working: root.flow && root.flow.step === "working"

    maximumWidth: 460

    Column {
        width: parent.width
        spacing: 16

        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "tv"; size: 56; color: Theme.app.accent }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("tv_login_approve_confirm_title")
            font.pixelSize: 20
            font.weight: 700
        }
        PlainText {
            objectName: "confirmCode"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.flow ? root.flow.code : ""
            font.pixelSize: 26
            font.weight: 800
            font.letterSpacing: 4
        }
        Rectangle {
            objectName: "warningBox"
            width: parent.width
            height: warning.implicitHeight + 24
            radius: 8
            color: Theme.alpha(Theme.status.error, 0.12)
            border.width: 1
            border.color: Theme.alpha(Theme.status.error, 0.5)
            PlainText {
                id: warning
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                wrapMode: Text.Wrap
                text: qsTr("tv_login_approve_warning")
                color: Theme.app.textPrimary
            }
        }
        ThemeButton {
            objectName: "confirmButton"
            width: parent.width
            kind: "filled"
            label: root.working ? "" : qsTr("tv_login_approve_confirm_button")
            enabled: !root.working
            onActivated: root.flow.approve()
            CircularProgress {
                objectName: "confirmSpinner"
                anchors.centerIn: parent
                visible: root.working
                size: 20
                stroke: 2
            }
        }
        ThemeButton {
            objectName: "rejectButton"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "text"
            label: qsTr("tv_login_approve_reject_button")
            enabled: !root.working
            onActivated: root.flow.deny()
        }
    }
}
