import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The list beside the video in the split layout: a header with the page's title, the playing
// item's line and a section label, over the list that `content` makes (the episodes, channels or
// items of the page, each tap selecting one through the page).
Rectangle {
    id: root
    required property PlayerPage player
    property string sectionLabel
    property Component content: null
    color: Theme.app.surface

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 4
        PlainText {
            objectName: "listTitle"
            width: parent.width
            text: root.player ? root.player.title : ""
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.app.textPrimary
        }
        PlainText {
            width: parent.width
            visible: text.length > 0
            text: root.player ? root.player.episodeText : ""
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Theme.app.textSecondary
        }
        PlainText {
            visible: text.length > 0
            text: root.sectionLabel
            font.pixelSize: 12
            color: Theme.app.textSecondary
        }
    }
    Loader {
        objectName: "listContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 12
        sourceComponent: root.content
        property PlayerPage player: root.player
    }
}
