import QtQuick
import Brevlin.Frame

// A focusable poster: the artwork covering the card, or, without artwork (or when it fails to
// load), the fallback: the icon with the title under it, or the icon alone and larger when there
// is no title. A title is also what assistive technology announces; without one, nothing.
FocusableTapTarget {
    id: root
    property string imageUrl
    property string fallbackIcon: "movie"
    property string title
    readonly property string shownTitle: root.title.trim()
    readonly property bool showingFallback: art.showingIcon

    focusRadius: 8
    Accessible.name: root.shownTitle

    Rectangle {
        objectName: "posterCardFrame"
        anchors.fill: parent
        radius: 8
        color: Theme.app.surface
        clip: true
        layer.enabled: true
        layer.smooth: true

        ArtworkImage {
            id: art
            anchors.fill: parent
            imageUrl: root.imageUrl
            fallbackIcon: root.fallbackIcon
        }
        Rectangle {
            objectName: "posterCardFallback"
            anchors.fill: parent
            visible: art.showingIcon
            color: Theme.app.surface

            Column {
                anchors.centerIn: parent
                width: parent.width - 16
                spacing: 8
                visible: root.shownTitle.length > 0
                Icon {
                    objectName: "posterCardTitledIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: root.fallbackIcon
                    size: 28
                    color: Theme.app.textMuted
                }
                PlainText {
                    objectName: "posterCardTitle"
                    width: parent.width
                    text: root.shownTitle
                    font.pixelSize: 12
                    font.weight: 500
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Theme.app.textPrimary
                }
            }
            Icon {
                objectName: "posterCardIcon"
                anchors.centerIn: parent
                visible: root.shownTitle.length === 0
                name: root.fallbackIcon
                size: 40
                color: Theme.app.textMuted
            }
        }
    }
}
