import QtQuick
import Brevlin.Frame

// One search result: its artwork with rounded corners above its title. A channel's logo sits
// inside the card with a margin; a cover fills it.
FocusableTapTarget {
    id: root
    property string title
    property string imageUrl
    property string fallbackIcon: "movie"
    property bool logo: false

    Accessible.name: root.title

    Rectangle {
        id: art
        objectName: "resultArtwork"
        width: root.width
        height: root.height - caption.height - 8
        radius: 8
        clip: true
        color: Theme.app.surface
        border.width: root.highlighted ? 2 : 0
        border.color: Theme.app.accent
        ArtworkImage {
            anchors.fill: parent
            imageUrl: root.imageUrl
            fallbackIcon: root.fallbackIcon
            fillMode: root.logo ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            inset: root.logo ? 16 : 0
        }
    }
    PlainText {
        id: caption
        objectName: "resultTitle"
        anchors.bottom: parent.bottom
        width: root.width
        height: 2 * 17
        text: root.title
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: 500
        color: root.highlighted ? Theme.app.accent : Theme.app.textPrimary
    }
}
