import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The next episode: in the last minute of an episode, counting down through the last ten
// seconds. A tap plays it at once; cancel keeps the card away for this episode.
FocusableTapTarget {
    id: root
    required property PlayerPage player
    visible: root.player && root.player.upNextStage !== "hidden"
    implicitWidth: Math.min(360, content.implicitWidth + 24)
    implicitHeight: content.implicitHeight + 24
    onActivated: root.player.acceptNextEpisode()

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(0.08, 0.08, 0.09, 0.88)
    }
    Row {
        id: content
        x: 12
        y: 12
        spacing: 12
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "skip_next"
            size: 28
            color: "white"
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(220, Math.max(title.implicitWidth, sub.implicitWidth))
            PlainText {
                id: title
                objectName: "upNextTitle"
                width: parent.width
                text: !root.player ? ""
                    : root.player.upNextStage === "countdown"
                      ? Texts.fill(qsTr("player_up_next_countdown"), { n: root.player.upNextSeconds })
                      : qsTr("player_up_next")
                color: "white"
                font.bold: true
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            PlainText {
                id: sub
                objectName: "upNextSubtitle"
                width: parent.width
                visible: text.length > 0
                text: root.player ? root.player.nextEpisodeText : ""
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 12
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
        }
        ThemeButton {
            objectName: "upNextCancel"
            anchors.verticalCenter: parent.verticalCenter
            kind: "text"
            label: qsTr("button_cancel")
            onActivated: root.player.dismissNextEpisode()
        }
    }
}
