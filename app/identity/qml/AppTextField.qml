import QtQuick
import QtQuick.Controls.Basic as Controls
import Brevlin.Frame

// A labelled text field of the auth forms with its error line under it; an obscured field has
// a toggle that shows the text while it is held on.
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
        rightPadding: root.obscured ? toggle.width + 16 : 12
        leftPadding: root.icon !== "" ? 40 : 12
        Accessible.name: qsTr(root.labelKey)
        onAccepted: root.submitted()
        background: Rectangle {
            radius: 8
            color: Theme.app.surface
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorKey !== "" ? Theme.status.error
                          : field.activeFocus ? Theme.app.accent : Theme.app.border
        }

        Icon {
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
            visible: root.obscured
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: toggleLabel.implicitWidth + 8
            height: parent.height
            onActivated: field.revealed = !field.revealed

            PlainText {
                id: toggleLabel
                anchors.centerIn: parent
                text: field.revealed ? qsTr("label_hide_password") : qsTr("label_show_password")
                color: Theme.app.textSecondary
                font.pixelSize: 12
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
