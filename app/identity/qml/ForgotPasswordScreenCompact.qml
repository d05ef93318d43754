import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The compact page of "forgot-password": an app bar, then the e-mail form or the code form.
ControllerScreen {
    id: root

    readonly property ForgotPasswordPage forgot: root.controller as ForgotPasswordPage
    readonly property CodeFlowController flow: root.forgot ? root.forgot.flow : null
    readonly property bool busy: root.flow ? root.flow.busy : false
    readonly property bool codeForm: root.flow ? root.flow.codeSent && root.flow.status !== CodeFlowController.Success : false
    readonly property var errors: root.forgot ? root.forgot.fieldErrors : ({})

    CompactAuthPage {
        anchors.fill: parent
        titleKey: "title_forgot_password"
        onBack: root.forgot.back()

        Column {
            width: parent.width
            spacing: 16
            visible: !root.codeForm

            PlainText {
                width: parent.width
                text: qsTr("message_forgot_password_instructions")
                color: Theme.app.textSecondary
                wrapMode: Text.Wrap
            }
            AuthTextField {
                id: email
                objectName: "emailField"
                labelKey: "label_email"
                icon: "mail_outline"
                errorKey: root.errors.email || ""
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                field.focus: true
                onSubmitted: root.forgot.sendCode(email.text)
            }
            StatusLine {
                key: root.flow && root.flow.status === CodeFlowController.Error ? root.forgot.statusLineKey : ""
            }
            AuthPrimaryButton {
                objectName: "sendCodeButton"
                labelKey: "button_send_reset_code"
                loading: root.flow ? root.flow.status === CodeFlowController.SendingCode : false
                enabled: !root.busy
                onActivated: root.forgot.sendCode(email.text)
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
                onSubmitted: newPassword.field.forceActiveFocus()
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
                onSubmitted: root.forgot.resetPassword(code.text, newPassword.text, confirmation.text)
            }
            StatusLine {
                key: root.forgot ? root.forgot.statusLineKey : ""
            }
            AuthPrimaryButton {
                objectName: "resetButton"
                labelKey: "button_reset_password"
                loading: root.flow ? root.flow.status === CodeFlowController.Verifying : false
                enabled: !root.busy
                onActivated: root.forgot.resetPassword(code.text, newPassword.text, confirmation.text)
            }
            AuthTextLink {
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "button_resend_code"
                enabled: !root.busy
                onActivated: root.forgot.resendCode()
            }
        }
    }
}
