import QtQuick
import Brevlin.Frame

// A label and its value; the label column is 150 pixels wide.
Item {
    id: root
    property string label
    property string value
    implicitWidth: 150 + valueText.implicitWidth
    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 14

    PlainText {
        id: labelText
        width: 150
        text: root.label
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.app.textMuted
    }
    PlainText {
        id: valueText
        x: 150
        width: Math.max(0, root.width - 150)
        text: root.value
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.app.textPrimary
    }
}
