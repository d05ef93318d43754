import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The compact page of "login" (TV and small windows). Only the primary button follows a running
// sign-in; the other controls stay enabled. Without a backend only the guest entry is offered.
ControllerScreen {
    id: root

    readonly property LoginController login: root.controller as LoginController
    readonly property bool busy: root.login ? root.login.auth.loading : false
    readonly property bool cloud: root.login ? root.login.cloudAvailable : true

    CompactAuthPage {
        anchors.fill: parent

        PlainText {
            width: parent.width
            text: qsTr("title_login")
            font.pixelSize: 26
            font.weight: 700
            horizontalAlignment: Text.AlignHCenter
        }
        CloudOffNotice {
            visible: !root.cloud
        }
        AuthTextField {
            id: email
            visible: root.cloud
            icon: "mail_outline"
            objectName: "emailField"
            labelKey: "label_email"
            errorKey: root.login ? root.login.emailError : ""
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            field.focus: true
            onSubmitted: password.field.forceActiveFocus()
        }
        AuthTextField {
            id: password
            objectName: "passwordField"
            visible: root.cloud
            icon: "lock_outline"
            labelKey: "label_password"
            errorKey: root.login ? root.login.passwordError : ""
            obscured: true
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
        CompactDivider {
            visible: root.login ? root.login.googleEnabled : false
        }
        CompactGoogleSignInButton {
            objectName: "googleButton"
            visible: root.login ? root.login.googleEnabled : false
            onActivated: root.login.google()
        }
        GoogleWaitNotice {
            visible: root.login ? root.login.auth.waitingForGoogle : false
            onCancel: root.login.cancelGoogle()
        }
        AuthTextLink {
            objectName: "createAccountLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.login ? root.login.signupEnabled : false
            labelKey: "link_create_account"
            onActivated: root.login.openSignUp()
        }
        AuthPrimaryButton {
            objectName: "guestButton"
            labelKey: "button_continue_as_guest"
            outlined: root.cloud
            onActivated: root.login.continueAsGuest()
        }
    }
}
