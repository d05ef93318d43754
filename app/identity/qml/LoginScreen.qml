import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The page of "login": e-mail and password, Google, the links to sign-up and the forgotten
// password, and continuing as a guest. While a sign-in runs every control is disabled.
ControllerScreen {
    id: root

    readonly property LoginController login: root.controller as LoginController
    readonly property bool busy: root.login ? root.login.auth.loading : false

    AuthPageBackground {
        anchors.fill: parent

        AuthHeader {
            titleKey: "title_login"
            subtitleKey: "desktop_login_subtitle"
        }
        GoogleSignInButton {
            objectName: "googleButton"
            visible: root.login ? root.login.googleEnabled : false
            enabled: !root.busy
            loading: root.busy
            onActivated: root.login.google()
        }
        AuthDivider {
            visible: root.login ? root.login.googleEnabled : false
            labelKey: "label_or"
        }
        AppTextField {
            id: email
            objectName: "emailField"
            labelKey: "label_email"
            errorKey: root.login ? root.login.emailError : ""
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !root.busy
            field.focus: true
            onSubmitted: password.field.forceActiveFocus()
        }
        AppTextField {
            id: password
            objectName: "passwordField"
            labelKey: "label_password"
            errorKey: root.login ? root.login.passwordError : ""
            obscured: true
            enabled: !root.busy
            onSubmitted: root.login.submit(email.text, password.text)
        }
        Item {
            width: parent.width
            height: forgot.implicitHeight
            AuthTextLink {
                id: forgot
                anchors.right: parent.right
                labelKey: "link_forgot_password"
                enabled: !root.busy
                onActivated: root.login.openForgotPassword()
            }
        }
        AuthPrimaryButton {
            objectName: "loginButton"
            labelKey: "button_login"
            loading: root.busy
            enabled: !root.busy
            onActivated: root.login.submit(email.text, password.text)
        }
        AuthTextLink {
            objectName: "createAccountLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.login ? root.login.signupEnabled : false
            labelKey: "link_create_account"
            enabled: !root.busy
            onActivated: root.login.openSignUp()
        }
        AuthPrimaryButton {
            objectName: "guestButton"
            labelKey: "button_continue_as_guest"
            outlined: true
            enabled: !root.busy
            onActivated: root.login.continueAsGuest()
        }
    }
}
