import QtQuick
import Brevlin.Frame

// A movie or series poster that grows a little and shows its title while highlighted; one whose
// picture is missing or failed shows its title all the time, as the icon alone names nothing.
FocusableTapTarget {
    id: root
    property string title
    property string artworkUrl
    property string fallbackIcon: "movie"
    // A fraction; -1 stands for none (no bar).
    property real progress: -1

    Item {
        id: scaled
        objectName: "posterContent"
        anchors.fill: parent
        scale: root.highlighted ? 1.06 : 1.0
        Behavior on scale { NumberAnimation { duration: Theme.highlightMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        // The drop shadow of a highlighted poster: shadow colour at 55 %, 8 down (no blur here).
        Rectangle {
            objectName: "posterShadow"
            visible: root.highlighted
            x: 0
            y: 8
            width: parent.width
            height: parent.height
            radius: 6
            color: Theme.alpha(Theme.app.shadow, 0.55)
            opacity: 0.6
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 6
            color: Theme.app.surface
            // A layer only while the poster is scaled, for a smooth picture at the odd size; a
            // screen of posters at rest then draws without an offscreen pass for each.
            layer.enabled: scaled.scale !== 1.0
            layer.smooth: true
            clip: true
            ArtworkImage {
                id: art
                anchors.fill: parent
                imageUrl: root.artworkUrl
                fallbackIcon: root.fallbackIcon
            }
            PosterTitleOverlay {
                objectName: "posterOverlay"
                anchors.fill: parent
                title: root.title
                shown: root.highlighted || art.showingIcon
            }
            ProgressBar {
                objectName: "posterProgress"
                visible: root.progress !== -1
                anchors.bottom: parent.bottom
                width: parent.width
                value: root.progress
            }
        }
    }
}
