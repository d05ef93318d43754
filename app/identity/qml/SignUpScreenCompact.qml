import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The compact page of "signup"; the confirmation view takes the form's place once the backend
// waits for the address to be confirmed.
ControllerScreen {
    id: root

    readonly property SignUpController signUp: root.controller as SignUpController
    readonly property bool busy: root.signUp ? root.signUp.auth.loading : false
    readonly property bool pending: root.signUp
                                    ? root.signUp.auth.status === AuthController.EmailConfirmationPending : false

    CompactAuthPage {
        anchors.fill: parent

        ConfirmEmailView {
            visible: root.pending
            iconSize: 48
            email: root.signUp ? root.signUp.auth.email : ""
            onBack: root.signUp.backToLogin()
        }
        Column {
            width: parent.width
            spacing: 16
            visible: !root.pending

            PlainText {
                width: parent.width
                text: qsTr("title_signup")
                font.pixelSize: 26
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
            }
            AuthTextField {
                id: email
                objectName: "emailField"
                labelKey: "label_email"
                icon: "mail_outline"
                errorKey: root.signUp ? root.signUp.emailError : ""
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                field.focus: true
                onSubmitted: password.field.forceActiveFocus()
            }
            AuthTextField {
                id: password
                objectName: "passwordField"
                labelKey: "label_password"
                icon: "lock_outline"
                errorKey: root.signUp ? root.signUp.passwordError : ""
                obscured: true
                onSubmitted: confirmation.field.forceActiveFocus()
            }
            AuthTextField {
                id: confirmation
                objectName: "confirmField"
                labelKey: "label_confirm_password"
                icon: "lock_outline"
                errorKey: root.signUp ? root.signUp.confirmError : ""
                obscured: true
                onSubmitted: root.signUp.submit(email.text, password.text, confirmation.text)
            }
            AuthPrimaryButton {
                objectName: "createButton"
                labelKey: "button_create_account"
                loading: root.busy
                enabled: !root.busy
                onActivated: root.signUp.submit(email.text, password.text, confirmation.text)
            }
            CompactDivider {
                visible: root.signUp ? root.signUp.googleEnabled : false
            }
            CompactGoogleSignInButton {
                visible: root.signUp ? root.signUp.googleEnabled : false
                onActivated: root.signUp.google()
            }
            AuthTextLink {
                anchors.horizontalCenter: parent.horizontalCenter
                labelKey: "link_back_to_login"
                onActivated: root.signUp.backToLogin()
            }
        }
    }
}
