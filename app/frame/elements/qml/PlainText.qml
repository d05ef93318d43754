import QtQuick
import Brevlin.Frame

// Every text of the program: "Sora", and never interpreted as markup, because names, titles and
// messages come from providers and the backend.
Text {
    textFormat: Text.PlainText
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.weight: 500
    color: Theme.app.textPrimary
}
