import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame

// A labelled text field of the auth forms with its error line under it; an obscured field has
// an eye at its end that shows the text while it is on.
Column {
    id: root
    required property string labelKey
    property string errorKey
    property bool obscured: false
    property int inputHints: Qt.ImhNone
    property string hintKey
    // An icon name of the icon font, shown in front of the text; none by default.
    property string icon
    // Keeps only digits, at most 6 (the compact code fields).
    property bool digitsOnly: false
    property alias text: field.text
    property alias field: field
    signal submitted()

    width: parent ? parent.width : 320
    spacing: 6

    PlainText {
        text: qsTr(root.labelKey)
        color: Theme.app.textSecondary
        font.pixelSize: 13
    }
    Controls.TextField {
        id: field
        objectName: "input"
        property bool revealed: false

        width: root.width
        color: Theme.app.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 15
        echoMode: root.obscured && !field.revealed ? TextInput.Password : TextInput.Normal
        inputMethodHints: root.digitsOnly ? Qt.ImhDigitsOnly : root.inputHints
        validator: root.digitsOnly ? digits : null
        placeholderText: root.hintKey !== "" ? qsTr(root.hintKey) : ""
        placeholderTextColor: Theme.app.textSecondary
        rightPadding: root.obscured ? toggle.width + 8 : 12
        leftPadding: root.icon !== "" ? 40 : 12
        Accessible.name: qsTr(root.labelKey)
        onAccepted: root.submitted()
        selectionColor: Theme.app.accent
        cursorDelegate: Rectangle {
            width: 2
            color: Theme.app.accent
            visible: field.activeFocus && field.cursorVisible
        }
        background: Rectangle {
            radius: 6
            color: Theme.app.background
            opacity: field.enabled ? 1 : 0.6
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorKey !== "" ? Theme.status.error
                          : field.activeFocus ? Theme.app.accent : Theme.app.border
        }

        Icon {
            objectName: "fieldIcon"
            visible: root.icon !== ""
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 20
            color: Theme.app.textSecondary
        }

        RegularExpressionValidator {
            id: digits
            regularExpression: /[0-9]{0,6}/
        }

        FocusableTapTarget {
            id: toggle
            objectName: "visibilityToggle"
            visible: root.obscured
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: parent.height
            Accessible.name: toggle.tip
            onActivated: field.revealed = !field.revealed
            readonly property string tip: field.revealed ? qsTr("auth_hide_password") : qsTr("auth_show_password")

            AppToolTip { visible: toggle.hovered; text: toggle.tip }
            Icon {
                anchors.centerIn: parent
                name: field.revealed ? "visibility_off" : "visibility"
                size: 20
                color: toggle.highlighted ? Theme.app.textPrimary : Theme.app.textSecondary
            }
        }
    }
    PlainText {
        width: root.width
        visible: root.errorKey !== ""
        text: root.errorKey !== "" ? qsTr(root.errorKey) : ""
        color: Theme.status.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
