import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The page of "signup": e-mail, password and its confirmation, or Google. Once the backend waits
// for the address to be confirmed, the confirmation view takes the form's place.
ControllerScreen {
    id: root

    readonly property SignUpController signUp: root.controller as SignUpController
    readonly property bool busy: root.signUp ? root.signUp.auth.loading : false
    readonly property bool pending: root.signUp
                                    ? root.signUp.auth.status === AuthController.EmailConfirmationPending : false

    AuthPageBackground {
        anchors.fill: parent

        ConfirmEmailView {
            visible: root.pending
            email: root.signUp ? root.signUp.auth.email : ""
            onBack: root.signUp.backToLogin()
        }
        Column {
            width: parent.width
            spacing: 16
            visible: !root.pending

            AuthHeader {
                titleKey: "title_signup"
                subtitleKey: "desktop_signup_subtitle"
            }
            GoogleSignInButton {
                visible: root.signUp ? root.signUp.googleEnabled : false
                enabled: !root.busy
                loading: root.busy
                onActivated: root.signUp.google()
            }
            GoogleWaitNotice {
                visible: root.signUp ? root.signUp.auth.waitingForGoogle : false
                onCancel: root.signUp.cancelGoogle()
            }
            AuthDivider {
                visible: root.signUp ? root.signUp.googleEnabled : false
                labelKey: "label_or"
            }
            AppTextField {
                id: email
                objectName: "emailField"
                labelKey: "label_email"
                icon: "mail_outline"
                errorKey: root.signUp ? root.signUp.emailError : ""
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                enabled: !root.busy
                field.focus: true
                onSubmitted: password.field.forceActiveFocus()
            }
            AppTextField {
                id: password
                objectName: "passwordField"
                labelKey: "label_password"
                icon: "lock_outline"
                errorKey: root.signUp ? root.signUp.passwordError : ""
                obscured: true
                enabled: !root.busy
                onSubmitted: confirmation.field.forceActiveFocus()
            }
            AppTextField {
                id: confirmation
                objectName: "confirmField"
                labelKey: "label_confirm_password"
                icon: "lock_outline"
                errorKey: root.signUp ? root.signUp.confirmError : ""
                obscured: true
                enabled: !root.busy
                onSubmitted: root.signUp.submit(email.text, password.text, confirmation.text)
            }
            AuthPrimaryButton {
                objectName: "createButton"
                labelKey: "button_create_account"
                loading: root.busy
                enabled: !root.busy
                onActivated: root.signUp.submit(email.text, password.text, confirmation.text)
            }
            AuthTextLink {
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "link_back_to_login"
                enabled: !root.busy
                onActivated: root.signUp.backToLogin()
            }
        }
    }
}
