import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The page of "login": e-mail and password, Google, the links to sign-up and the forgotten
// password, and continuing as a guest. While a sign-in runs every control is disabled; a Google
// sign-in that waits for the browser can be given up. Without a backend the page says that the
// cloud features are off and offers the guest entry alone.
ControllerScreen {
    id: root

    readonly property LoginController login: root.controller as LoginController
    readonly property bool busy: root.login ? root.login.auth.loading : false
    readonly property bool cloud: root.login ? root.login.cloudAvailable : true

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
        GoogleWaitNotice {
            visible: root.login ? root.login.auth.waitingForGoogle : false
            onCancel: root.login.cancelGoogle()
        }
        CloudOffNotice {
            visible: !root.cloud
        }
        AuthDivider {
            visible: root.login ? root.login.googleEnabled : false
            labelKey: "label_or"
        }
        AppTextField {
            id: email
            objectName: "emailField"
            visible: root.cloud
            labelKey: "label_email"
            icon: "mail_outline"
            errorKey: root.login ? root.login.emailError : ""
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !root.busy
            field.focus: true
            onSubmitted: password.field.forceActiveFocus()
        }
        AppTextField {
            id: password
            objectName: "passwordField"
            visible: root.cloud
            labelKey: "label_password"
            icon: "lock_outline"
            errorKey: root.login ? root.login.passwordError : ""
            obscured: true
            enabled: !root.busy
            onSubmitted: root.login.submit(email.text, password.text)
        }
        Item {
            visible: root.cloud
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
            visible: root.cloud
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
            outlined: root.cloud
            enabled: !root.busy
            onActivated: root.login.continueAsGuest()
        }
    }
}
