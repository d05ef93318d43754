import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// A labelled one-line text input (a TextField never renders rich text).
Column {
    id: field

    property string label
    property string text
    property string hint
    property bool obscured: false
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
        selectionColor: Theme.app.accent
        selectedTextColor: Theme.app.onAccent
        background: Rectangle {
            implicitHeight: 40
            radius: 8
            color: Theme.app.background
            border.width: 1
            border.color: input.activeFocus ? Theme.app.accent : Theme.app.border
            opacity: input.enabled ? 1 : 0.6
        }
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
    }
}
