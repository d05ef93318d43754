import QtQuick
import Brevlin.Frame

// A title card of a horizontal row (the row puts 12 between cards): the picture, the watched
// share as a bar when there is one, and the title. With a share, assistive technology hears the
// title and the percentage watched.
FocusableTapTarget {
    id: root
    property string title
    property string imageUrl
    property string fallbackIcon: "movie"
    // A fraction; -1 stands for none (no bar, the title alone as the label).
    property real progress: -1
    readonly property bool hasProgress: root.progress >= 0
    readonly property string percentText: String(Math.round(Math.max(0, Math.min(1, root.progress)) * 100))

    width: 160
    implicitHeight: column.implicitHeight
    focusRadius: 8
    Accessible.name: root.hasProgress
                     ? Texts.fill(qsTr("continue_watching_semantics"), { title: root.title, percent: root.percentText })
                     : root.title

    Column {
        id: column
        width: 160
        Rectangle {
            width: 160
            height: 140
            radius: 8
            clip: true
            color: Theme.status.placeholder
            layer.enabled: true
            layer.smooth: true
            ArtworkImage {
                id: art
                anchors.fill: parent
                imageUrl: root.imageUrl
                fallbackIcon: root.fallbackIcon
            }
            Rectangle {
                objectName: "continueCardFallback"
                anchors.fill: parent
                visible: art.showingIcon
                color: Theme.status.placeholder
                Icon {
                    anchors.centerIn: parent
                    name: root.fallbackIcon
                    size: 40
                    color: Theme.status.placeholderIcon
                }
            }
        }
        Item { width: 1; height: 8 }
        Rectangle {
            objectName: "continueCardProgress"
            visible: root.hasProgress
            width: 160
            height: root.hasProgress ? 4 : 0
            radius: 2
            color: Theme.looks.progressTrack
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, root.progress))
                height: parent.height
                radius: 2
                color: Theme.app.accent
            }
        }
        Item { width: 1; height: root.hasProgress ? 6 : 0 }
        PlainText {
            objectName: "continueCardTitle"
            width: 160
            text: root.title
            font.pixelSize: 13
            font.weight: 500
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.app.textPrimary
        }
    }
}
