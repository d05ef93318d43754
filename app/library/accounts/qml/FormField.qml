import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// A labelled one-line text input (a TextField never renders rich text), with an optional icon
// in front of the text.
Column {
    id: field

    property string label
    property string text
    property string hint
    property bool obscured: false
    // An icon name of the icon font; none by default.
    property string icon
    // Why the last save refused this input; empty: nothing to mark.
    property string errorText
    signal edited(string value)
    signal submitted()

    width: parent ? parent.width : 300
    spacing: 4

    PlainText { text: field.label; color: Theme.app.textSecondary; font.pixelSize: 12 }
    TextField {
        id: input
        objectName: "input"
        width: field.width
        text: field.text
        enabled: field.enabled
        echoMode: field.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        placeholderText: field.hint
        color: Theme.app.textPrimary
        placeholderTextColor: Theme.app.textMuted
        leftPadding: field.icon !== "" ? 40 : 12
        selectionColor: Theme.app.accent
        selectedTextColor: Theme.app.onAccent
        background: Rectangle {
            implicitHeight: 40
            radius: 8
            color: Theme.app.background
            border.width: field.errorText !== "" ? 2 : 1
            border.color: field.errorText !== "" ? Theme.status.error
                          : input.activeFocus ? Theme.app.accent : Theme.app.border
            opacity: input.enabled ? 1 : 0.6
        }
        Icon {
            visible: field.icon !== ""
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            name: field.icon
            size: 20
            color: Theme.app.textSecondary
        }
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
    }
    PlainText {
        objectName: "fieldError"
        visible: field.errorText !== ""
        width: field.width
        text: field.errorText
        wrapMode: Text.Wrap
        color: Theme.status.error
        font.pixelSize: 12
    }
}
