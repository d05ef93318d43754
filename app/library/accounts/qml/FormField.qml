import QtQuick
import QtQuick.Controls
import Brevlin.Frame

// A labelled one-line text input (a TextField never renders rich text).
Column {
    id: field

    property string label
    property string text
    property bool obscured: false
    signal edited(string value)
    signal submitted()

    width: parent ? parent.width : 300
    spacing: 4

    PlainText { text: field.label; color: Theme.app.textSecondary; font.pixelSize: 12 }
    TextField {
        objectName: "input"
        width: field.width
        text: field.text
        enabled: field.enabled
        echoMode: field.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
    }
}
