import QtQuick
import Brevlin.Frame

// An episode of the series layouts: its picture, its title and its progress.
Item {
    id: root
    property string title
    property string artworkUrl
    property real progress: -1  // -1: none
    property bool current: false
    signal activated()

    MouseArea { anchors.fill: parent; onClicked: root.activated() }

    Rectangle {
        id: picture
        width: parent.width
        height: parent.height - caption.height - 14 - (bar.visible ? 4 : 0)
        radius: 8
        color: Theme.status.placeholder
        clip: true
        SizedArtworkImage {
            anchors.fill: parent
            imageUrl: root.artworkUrl
            failure: Component { VideoPlaceholderBox { } }
        }
        NowPlayingOverlay { objectName: "nowPlaying"; anchors.fill: parent; visible: root.current }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: root.current ? 2 : 0
            border.color: Theme.scheme.primary
        }
    }
    PlainText {
        id: caption
        objectName: "episodeTitle"
        y: picture.height + 8
        width: parent.width
        text: root.title
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: 500
        color: root.current ? Theme.scheme.primary : Theme.scheme.onSurface
    }
    Rectangle {
        id: bar
        visible: root.progress !== -1
        y: caption.y + caption.height + 6
        width: parent.width
        height: 4
        radius: 2
        color: Theme.scheme.surfaceContainerHighest
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, root.progress))
            height: 4
            radius: 2
            color: Theme.scheme.primary
        }
    }
}
