import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The account card's password block: set a first password or change it with an e-mailed code,
// in place. The new password and its confirmation first; once the code was sent, the code until
// the password is set; then the password form again, with the change wording.
Column {
    id: root
    required property ChangePasswordForm section
    readonly property CodeFlowController flow: root.section ? root.section.flow : null
    readonly property bool loaded: root.flow ? !root.flow.loading : false
    readonly property bool hasPassword: root.flow ? root.flow.hasPassword : false
    readonly property bool busy: root.flow ? root.flow.busy : false
    readonly property var errors: root.section ? root.section.fieldErrors : ({})
    readonly property bool codeForm: root.section ? root.section.codeForm : false
    readonly property string statusLineKey: root.section ? root.section.statusLineKey : ""

    objectName: "passwordSection"
    spacing: 12

    Connections {
        target: root.section
        function onCleared() {
            newPassword.text = ""
            confirmation.text = ""
            code.text = ""
        }
    }

    PlainText {
        objectName: "passwordHeading"
        visible: root.loaded
        text: qsTr(root.hasPassword ? "desktop_settings_change_password" : "desktop_settings_set_password")
        font.pixelSize: 15
        font.weight: 700
        color: Theme.app.textPrimary
    }
    PlainText {
        objectName: "setPasswordHint"
        visible: root.loaded && !root.hasPassword
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("message_set_password_hint")
        color: Theme.app.textSecondary
    }

    Column {
        objectName: "passwordForm"
        visible: root.loaded && !root.codeForm
        width: Math.min(parent.width, 420)
        spacing: 12
        AppTextField {
            id: newPassword
            objectName: "newPasswordField"
            labelKey: "label_new_password"
            icon: "lock"
            errorKey: root.errors.password || ""
            obscured: true
            onSubmitted: confirmation.field.forceActiveFocus()
        }
        AppTextField {
            id: confirmation
            objectName: "confirmField"
            labelKey: "label_confirm_password"
            icon: "lock"
            errorKey: root.errors.confirm || ""
            obscured: true
            onSubmitted: root.section.sendCode(newPassword.text, confirmation.text)
        }
        StatusLine {
            key: root.codeForm ? "" : root.statusLineKey
        }
        SettingsActionButton {
            objectName: "sendCodeButton"
            icon: "mail"
            label: qsTr("button_send_verification_code")
            primary: true
            busy: root.flow ? root.flow.status === CodeFlowController.SendingCode : false
            onActivated: root.section.sendCode(newPassword.text, confirmation.text)
        }
    }

    Column {
        objectName: "codeForm"
        visible: root.loaded && root.codeForm
        width: Math.min(parent.width, 420)
        spacing: 12
        PlainText {
            width: parent.width
            wrapMode: Text.Wrap
            text: Texts.fill(qsTr("message_verification_code_sent"), { email: root.flow ? root.flow.email : "" })
            color: Theme.app.textSecondary
        }
        AppTextField {
            id: code
            objectName: "codeField"
            labelKey: "label_verification_code"
            icon: "mail"
            inputHints: Qt.ImhDigitsOnly
            errorKey: root.errors.code || ""
            onSubmitted: root.section.verify(code.text)
        }
        StatusLine {
            objectName: "codeStatusLine"
            key: root.codeForm ? root.statusLineKey : ""
        }
        Row {
            spacing: 12
            SettingsActionButton {
                objectName: "verifyButton"
                icon: "check"
                label: qsTr(root.hasPassword ? "button_change_password" : "button_set_password")
                primary: true
                busy: root.flow ? root.flow.status === CodeFlowController.Verifying : false
                onActivated: root.section.verify(code.text)
            }
            ThemeButton {
                objectName: "resendButton"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                label: qsTr("button_resend_code")
                enabled: !root.busy
                onActivated: root.section.resendCode()
            }
        }
    }
}
