import QtQuick
import Brevlin.Frame

// A channel of the compact live page: its logo fitted inside the panel-coloured box, or the
// live-TV mark when it has none or it fails to load. It shows no name.
FocusableTapTarget {
    id: root
    property string logoUrl

    focusRadius: 8

    Rectangle {
        anchors.fill: parent
        radius: 8
        clip: true
        color: Theme.status.panel
        ArtworkImage {
            id: logo
            anchors.fill: parent
            anchors.margins: 16
            visible: !logo.showingIcon
            imageUrl: root.logoUrl
            fillMode: Image.PreserveAspectFit
        }
        Icon {
            objectName: "channelLogoPlaceholder"
            anchors.centerIn: parent
            visible: logo.showingIcon
            name: "live_tv"
            size: 40
            color: Theme.app.textMuted
        }
    }
}
