import QtQuick
import Brevlin.Frame

// One tile of the wide episode grid: a 16:9 picture with the watched share along its bottom
// edge, and the label under it; focus draws an accent border and a veil with a play icon.
FocusableTapTarget {
    id: root
    property string title
    property string imageUrl
    property real watched: -1  // -1: none

    Rectangle {
        id: picture
        width: parent.width
        height: parent.width * 9 / 16
        radius: 8
        color: Theme.status.placeholder
        clip: true
        ArtworkImage {
            anchors.fill: parent
            imageUrl: root.imageUrl
            fallbackIcon: "play_circle_outline"
        }
        ProgressBar {
            objectName: "episodeProgress"
            visible: root.watched >= 0
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            value: root.watched
        }
        Rectangle {
            anchors.fill: parent
            visible: root.highlighted
            color: Theme.alpha(Theme.app.shadow, 0.45)
            Icon { anchors.centerIn: parent; name: "play_arrow"; size: 48; color: "white" }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: root.highlighted ? 2 : 0
            border.color: Theme.app.accent
        }
    }
    PlainText {
        objectName: "episodeLabel"
        y: picture.height + 8
        width: parent.width
        text: root.title
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: 500
    }
}
