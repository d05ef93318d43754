import QtQuick
import Brevlin.Frame

// A settings card: the title in capitals over the content given as children.
Rectangle {
    id: root
    property string title
    default property alias content: body.data
    implicitHeight: column.implicitHeight + 48
    color: Theme.app.surface
    border.width: 1
    border.color: Theme.app.border
    radius: 8

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 18
        PlainText {
            objectName: "cardTitle"
            text: root.title.toUpperCase()
            font.pixelSize: 12
            font.weight: 700
            font.letterSpacing: 1.0
            color: Theme.app.textMuted
        }
        Column {
            id: body
            width: parent.width
        }
    }
}
