import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The page of "change-password": the new password first, then the e-mailed code. A user without
// a password sets one; the wording follows.
ControllerScreen {
    id: root

    readonly property ChangePasswordPage change: root.controller as ChangePasswordPage
    readonly property ChangePasswordForm form: root.change ? root.change.form : null
    readonly property CodeFlowController flow: root.change ? root.change.flow : null
    readonly property bool busy: root.flow ? root.flow.busy : false
    readonly property bool hasPassword: root.flow ? root.flow.hasPassword : false
    readonly property bool codeForm: root.form ? root.form.codeForm : false
    readonly property var errors: root.form ? root.form.fieldErrors : ({})

    CompactAuthPage {
        anchors.fill: parent
        titleKey: root.hasPassword ? "title_change_password" : "title_set_password"
        onBack: root.change.back()

        CircularProgress {
            visible: root.flow ? root.flow.loading : true
            anchors.horizontalCenter: parent.horizontalCenter
            size: 32
        }
        Column {
            width: parent.width
            spacing: 16
            visible: root.flow && !root.flow.loading && !root.codeForm

            PlainText {
                width: parent.width
                visible: !root.hasPassword
                text: qsTr("message_set_password_hint")
                color: Theme.app.textSecondary
                wrapMode: Text.Wrap
            }
            AuthTextField {
                id: newPassword
                objectName: "newPasswordField"
                labelKey: "label_new_password"
                icon: "lock"
                errorKey: root.errors.password || ""
                obscured: true
                onSubmitted: confirmation.field.forceActiveFocus()
            }
            AuthTextField {
                id: confirmation
                objectName: "confirmField"
                labelKey: "label_confirm_password"
                icon: "lock_outline"
                errorKey: root.errors.confirm || ""
                obscured: true
                onSubmitted: root.form.sendCode(newPassword.text, confirmation.text)
            }
            StatusLine {
                key: root.form && !root.codeForm ? root.form.statusLineKey : ""
            }
            AuthPrimaryButton {
                objectName: "sendCodeButton"
                labelKey: "button_send_verification_code"
                loading: root.flow ? root.flow.status === CodeFlowController.SendingCode : false
                enabled: !root.busy
                onActivated: root.form.sendCode(newPassword.text, confirmation.text)
            }
        }
        Column {
            width: parent.width
            spacing: 16
            visible: root.flow && !root.flow.loading && root.codeForm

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
                onSubmitted: root.form.verify(code.text)
            }
            StatusLine {
                objectName: "statusLine"
                key: root.form ? root.form.statusLineKey : ""
            }
            AuthPrimaryButton {
                objectName: "verifyButton"
                labelKey: root.hasPassword ? "button_change_password" : "button_set_password"
                loading: root.flow ? root.flow.status === CodeFlowController.Verifying : false
                enabled: !root.busy
                onActivated: root.form.verify(code.text)
            }
            AuthTextLink {
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "button_resend_code"
                enabled: !root.busy
                onActivated: root.form.resendCode()
            }
        }
    }
}
