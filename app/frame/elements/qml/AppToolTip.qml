import QtQuick
import QtQuick.Controls as QQC
import Brevlin.Frame

// The program's one tooltip, declared inside the control it labels: its text on the theme's
// raised surface in the theme's type, in both variants. The toolkit's attached tooltip takes
// its colours from the platform's tooltip palette (pale yellow), which no theme reaches.
QQC.ToolTip {
    id: root
    delay: 500
    padding: 0
    margins: 6
    contentItem: PlainText {
        objectName: "toolTipText"
        text: root.text
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        font.pixelSize: 12
        color: Theme.app.textPrimary
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        objectName: "toolTipFace"
        color: Theme.app.surfaceRaised
        border.width: 1
        border.color: Theme.app.border
        radius: 6
    }
}
