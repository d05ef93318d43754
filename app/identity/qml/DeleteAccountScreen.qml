import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The page of "delete-account": the warning and the request for a code, then the code form.
// Success signs the device out and leaves for login.
ControllerScreen {
    id: root

    readonly property DeleteAccountPage deletion: root.controller as DeleteAccountPage
    readonly property CodeFlowController flow: root.deletion ? root.deletion.flow : null
    readonly property bool busy: root.flow ? root.flow.busy : false
    readonly property bool codeForm: root.flow ? root.flow.codeSent && root.flow.status !== CodeFlowController.Success : false
    readonly property var errors: root.deletion ? root.deletion.fieldErrors : ({})

    component DangerButton: FocusableTapTarget {
        id: danger
        property string labelKey
        property bool loading: false
        width: parent ? parent.width : 320
        height: 48
        opacity: danger.enabled || danger.loading ? 1 : 0.5
        Rectangle { anchors.fill: parent; radius: 8; color: Theme.status.error; border.width: danger.focused ? 1 : 0; border.color: Theme.app.textPrimary }
        PlainText { anchors.centerIn: parent; visible: !danger.loading; text: qsTr(danger.labelKey); color: "#FFFFFF"; font.pixelSize: 15; font.weight: 600 }
        CircularProgress { anchors.centerIn: parent; visible: danger.loading; size: 20; color: "#FFFFFF" }
    }

    CompactAuthPage {
        anchors.fill: parent
        titleKey: "title_delete_account"
        onBack: root.deletion.back()

        Column {
            width: parent.width
            spacing: 16
            visible: !root.codeForm

            PlainText {
                width: parent.width
                text: qsTr("message_delete_account_warning")
                wrapMode: Text.Wrap
            }
            StatusLine {
                key: root.flow && root.flow.status === CodeFlowController.Error ? root.deletion.statusLineKey : ""
            }
            DangerButton {
                objectName: "sendCodeButton"
                labelKey: "button_send_delete_code"
                loading: root.flow ? root.flow.status === CodeFlowController.SendingCode : false
                enabled: !root.busy
                onActivated: root.deletion.sendCode()
            }
        }
        Column {
            width: parent.width
            spacing: 16
            visible: root.codeForm

            PlainText {
                width: parent.width
                text: Texts.fill(qsTr("message_verification_code_sent"), { email: root.flow ? root.flow.email : "" })
                color: Theme.app.textSecondary
                wrapMode: Text.Wrap
            }
            AuthTextField {
                id: code
                objectName: "codeField"
                labelKey: "label_verification_code"
                icon: "mail"
                hintKey: "hint_verification_code"
                errorKey: root.errors.code || ""
                digitsOnly: true
                onSubmitted: root.deletion.deleteWithCode(code.text)
            }
            StatusLine {
                objectName: "statusLine"
                key: root.deletion ? root.deletion.statusLineKey : ""
            }
            DangerButton {
                objectName: "deleteButton"
                labelKey: "button_delete_account_confirm"
                loading: root.flow ? root.flow.status === CodeFlowController.Deleting : false
                enabled: !root.busy
                onActivated: root.deletion.deleteWithCode(code.text)
            }
            AuthTextLink {
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "button_resend_code"
                enabled: !root.busy
                onActivated: root.deletion.resendCode()
            }
        }
    }
}
