import QtQuick
import Brevlin.Frame

// The title over the bottom of a poster, shown only while the tile is highlighted.
Item {
    id: root
    property string title
    property bool shown: false
    opacity: root.shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: Theme.highlightMs; easing.type: Easing.Linear } }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.alpha(Theme.app.shadow, 0) }
            GradientStop { position: 1.0; color: Theme.alpha(Theme.app.shadow, 0.92) }
        }
    }
    PlainText {
        objectName: "posterTitle"
        x: 10
        width: parent.width - 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        text: root.title
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        lineHeight: 1.25
        font.pixelSize: 13
        font.weight: 600
        color: Theme.app.textPrimary
    }
}
