import QtQuick
import Brevlin.Frame

// A live channel: its logo over its name.
FocusableTapTarget {
    id: root
    property string name
    property string logoUrl
    // Drawn under the name (the guide's now/next line of a channel grid); none by default.
    property Component below: null

    Rectangle {
        id: box
        objectName: "channelBox"
        anchors.fill: parent
        radius: 8
        color: root.highlighted ? Theme.app.surfaceRaised : Theme.app.surface
        border.width: 1
        border.color: root.highlighted ? Theme.app.accent : Theme.app.border
        Behavior on color { ColorAnimation { duration: Theme.highlightMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Behavior on border.color { ColorAnimation { duration: Theme.highlightMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        ArtworkImage {
            anchors.top: parent.top
            anchors.bottom: nameText.top
            width: parent.width
            imageUrl: root.logoUrl
            fallbackIcon: "live_tv"
            fillMode: Image.PreserveAspectFit
            inset: 16
        }
        PlainText {
            id: nameText
            objectName: "channelName"
            anchors.bottom: belowLoader.top
            anchors.bottomMargin: belowLoader.height > 0 ? 4 : 0
            x: 10
            width: parent.width - 20
            text: root.name
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: Theme.app.textSecondary
        }
        Loader {
            id: belowLoader
            objectName: "channelBelow"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            x: 10
            width: parent.width - 20
            height: item ? item.implicitHeight : 0
            sourceComponent: root.below
        }
    }
}
