import QtQuick
import Brevlin.Frame

PlainText {
    font.pixelSize: 20
    font.weight: 700
    color: Theme.app.textPrimary
}
