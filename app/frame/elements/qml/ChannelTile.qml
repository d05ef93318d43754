import QtQuick
import Brevlin.Frame

// A live channel: its logo over its name.
FocusableTapTarget {
    id: root
    property string name
    property string logoUrl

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
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            x: 10
            width: parent.width - 20
            text: root.name
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: Theme.app.textSecondary
        }
    }
}
