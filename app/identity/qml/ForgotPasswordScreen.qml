import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The wide page of "forgot-password": the e-mail form until a code was sent, then the code form
// with the new password. No app bar; success or Escape goes back to login.
ControllerScreen {
    id: root

    readonly property ForgotPasswordPage forgot: root.controller as ForgotPasswordPage
    readonly property CodeFlowController flow: root.forgot ? root.forgot.flow : null
    readonly property bool busy: root.flow ? root.flow.busy : false
    readonly property bool codeForm: root.flow ? root.flow.codeSent && root.flow.status !== CodeFlowController.Success : false
    readonly property var errors: root.forgot ? root.forgot.fieldErrors : ({})

    // The wide page has no back control of its own besides the link: Escape, also from inside a
    // field (text fields leave the key to their page), goes back to login.
    Keys.onEscapePressed: (event) => { event.accepted = true; root.forgot.back() }

    AuthPageBackground {
        anchors.fill: parent

        Column {
            width: parent.width
            spacing: 16
            visible: !root.codeForm

            AuthHeader {
                titleKey: "title_forgot_password"
                subtitleKey: "message_forgot_password_instructions"
            }
            AppTextField {
                id: email
                objectName: "emailField"
                labelKey: "label_email"
                icon: "mail_outline"
                errorKey: root.errors.email || ""
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                enabled: !root.busy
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
            AuthTextLink {
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "link_back_to_login"
                onActivated: root.forgot.back()
            }
        }
        Column {
            width: parent.width
            spacing: 16
            visible: root.codeForm

            AuthHeader {
                titleKey: "title_forgot_password"
                subtitleKey: "message_verification_code_sent"
                subtitleArgs: ({ email: root.flow ? root.flow.email : "" })
            }
            AppTextField {
                id: code
                objectName: "codeField"
                labelKey: "label_verification_code"
                icon: "mail"
                errorKey: root.errors.code || ""
                inputHints: Qt.ImhDigitsOnly
                enabled: !root.busy
                onSubmitted: newPassword.field.forceActiveFocus()
            }
            AppTextField {
                id: newPassword
                objectName: "newPasswordField"
                labelKey: "label_new_password"
                icon: "lock"
                errorKey: root.errors.password || ""
                obscured: true
                enabled: !root.busy
                onSubmitted: confirmation.field.forceActiveFocus()
            }
            AppTextField {
                id: confirmation
                objectName: "confirmField"
                labelKey: "label_confirm_password"
                icon: "lock_outline"
                errorKey: root.errors.confirm || ""
                obscured: true
                enabled: !root.busy
                onSubmitted: root.forgot.resetPassword(code.text, newPassword.text, confirmation.text)
            }
            StatusLine {
                objectName: "statusLine"
                key: root.forgot ? root.forgot.statusLineKey : ""
            }
            AuthPrimaryButton {
                objectName: "resetButton"
                labelKey: "button_reset_password"
                loading: root.flow ? root.flow.status === CodeFlowController.Verifying : false
                enabled: !(root.flow && root.flow.status === CodeFlowController.Verifying)
                onActivated: root.forgot.resetPassword(code.text, newPassword.text, confirmation.text)
            }
            AuthTextLink {
                objectName: "resendLink"
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "button_resend_code"
                enabled: !root.busy
                onActivated: root.forgot.resendCode()
            }
        }
    }
}
