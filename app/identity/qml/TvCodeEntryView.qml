import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame
import Brevlin.Identity

// Typing the TV's code: the field formats every edit (upper case, A-Z and 0-9, a hyphen after
// the fourth); Enter or the continue button submits, a blank field does nothing.
CenteredScrollColumn {
    id: root
    required property ApproveTvLoginPage approval
    readonly property string errorMessage: root.approval && root.approval.flow ? root.approval.flow.errorMessage : ""

    maximumWidth: 460

    function submit() {
        if (codeField.text.trim().length === 0) return
        codeField.focus = false
        root.forceActiveFocus()
        root.approval.submit(codeField.text)
    }

    onVisibleChanged: if (visible) codeField.text = ""

    Column {
        width: parent.width
        spacing: 16

        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "tv"; size: 56; color: Theme.app.accent }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("tv_login_approve_entry_hint")
            color: Theme.app.textSecondary
        }
        Controls.TextField {
            id: codeField
            objectName: "codeField"
            width: parent.width
            placeholderText: "XXXX-XXXX"
            placeholderTextColor: Theme.app.textMuted
            horizontalAlignment: TextInput.AlignHCenter
            inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
            font.family: Theme.fontFamily
            font.pixelSize: 30
            font.weight: 800
            font.letterSpacing: 6
            color: Theme.app.textPrimary
            background: Rectangle {
                radius: 8
                color: Theme.app.surface
                border.width: 1
                border.color: root.errorMessage !== "" ? Theme.status.error : (codeField.activeFocus ? Theme.app.accent : Theme.app.border)
            }
            onTextEdited: {
                const formatted = root.approval.formatCode(codeField.text)
                if (formatted !== codeField.text) codeField.text = formatted
                codeField.cursorPosition = codeField.text.length
            }
            onAccepted: root.submit()
        }
        PlainText {
            objectName: "codeError"
            width: parent.width
            visible: root.errorMessage !== ""
            text: root.errorMessage
            color: Theme.status.error
            wrapMode: Text.Wrap
        }
        ThemeButton {
            objectName: "continueButton"
            width: parent.width
            kind: "filled"
            label: qsTr("tv_login_approve_continue")
            onActivated: root.submit()
        }
        AuthDivider {
            visible: root.approval && root.approval.scanOffered
            labelKey: "label_or"
        }
        FocusableTapTarget {
            id: scanButton
            objectName: "scanButton"
            visible: root.approval && root.approval.scanOffered
            width: parent.width
            height: 44
            onActivated: root.approval.scan()
            Rectangle {
                anchors.fill: parent
                radius: Theme.looks.outlinedButton.radius
                color: Theme.alpha(Theme.app.accent, scanButton.highlighted ? 0.10 : 0)
                border.width: 1
                border.color: Theme.app.border
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon { name: "qr_code_scanner"; size: 20; color: Theme.app.accent; anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("tv_login_approve_scan_button")
                    font.weight: 600
                    color: Theme.app.accent
                }
            }
        }
    }
}
