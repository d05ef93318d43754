import QtQuick
import Brevlin.Frame

// The title over the subtitle line, each only when not empty.
Column {
    id: root
    property string title
    property string subtitle
    spacing: 2

    PlainText {
        objectName: "playerTitle"
        width: root.width
        visible: root.title.length > 0
        text: root.title
        color: "white"
        font.pixelSize: 24
        font.weight: 600
        elide: Text.ElideRight
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.6)
    }
    PlainText {
        objectName: "playerSubtitle"
        width: root.width
        visible: root.subtitle.length > 0
        text: root.subtitle
        color: "white"
        font.pixelSize: 17
        elide: Text.ElideRight
    }
}
