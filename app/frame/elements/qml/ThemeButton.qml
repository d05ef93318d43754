import QtQuick
import Brevlin.Frame

// The theme's standard buttons: "filled", "raised", "outlined" or "text" (Theme.looks).
FocusableTapTarget {
    id: root
    property string kind: "text"
    property string label
    readonly property var look: root.kind === "filled" ? Theme.looks.filledButton
                              : root.kind === "raised" ? Theme.looks.raisedButton
                              : root.kind === "outlined" ? Theme.looks.outlinedButton
                              : Theme.looks.textButton

    implicitWidth: Math.max(64, text.implicitWidth + 2 * root.look.paddingH)
    implicitHeight: Math.max(40, text.implicitHeight + 2 * root.look.paddingV)

    Rectangle {
        objectName: "buttonBackground"
        anchors.fill: parent
        radius: root.look.radius
        color: root.enabled ? root.look.background : root.look.disabledBackground
        border.width: root.look.borderWidth
        border.color: root.look.borderColor
    }
    Rectangle {
        anchors.fill: parent
        radius: root.look.radius
        color: Theme.alpha(text.color, root.highlighted ? 0.10 : 0)
    }
    PlainText {
        id: text
        anchors.centerIn: parent
        text: root.label
        font.pixelSize: 14
        font.weight: 600
        font.letterSpacing: 0.1
        color: root.enabled ? root.look.foreground : root.look.disabledForeground
    }
}
