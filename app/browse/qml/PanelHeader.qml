import QtQuick
import Brevlin.Frame

// The head of a player side panel: the title, an optional second line and trailing text.
Item {
    id: root
    property string title
    property string subtitle
    property string trailing

    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 16
        y: 12
        width: root.width - 32 - (trailingText.visible ? trailingText.width + 12 : 0)
        spacing: 2
        PlainText {
            objectName: "panelTitle"
            width: parent.width
            text: root.title
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 18
            font.weight: 700
        }
        PlainText {
            objectName: "panelSubtitle"
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            color: Theme.app.textSecondary
        }
    }
    PlainText {
        id: trailingText
        objectName: "panelTrailing"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 14
        visible: root.trailing.length > 0
        text: root.trailing
        font.pixelSize: 13
        color: Theme.app.textMuted
    }
}
