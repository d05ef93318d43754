import QtQuick
import Brevlin.Frame
import Brevlin.Player

// While opening, buffering, retrying or reconnecting: a spinner and, when there is one, the text.
Column {
    id: root
    required property PlayerPage player
    readonly property string message: !root.player ? ""
        : root.player.reconnecting ? qsTr("player_reconnecting")
        : (root.player.retryAttempt >= 1 && root.player.retryTotal >= 1)
          ? Texts.fill(qsTr("player_retrying"), { current: root.player.retryAttempt, total: root.player.retryTotal })
          : ""
    visible: root.player && (root.player.buffering || root.player.reconnecting)
    spacing: 14

    CircularProgress {
        anchors.horizontalCenter: parent.horizontalCenter
        size: 48
        stroke: 4
    }
    PlainText {
        objectName: "reconnectText"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: text.length > 0
        text: root.message
        color: "white"
        font.pixelSize: 17
        font.weight: 600
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.8)
    }
}
