import QtQuick
import Brevlin.Frame
import Brevlin.Player

// The back button and the menu row, and under them the title and the episode line.
Column {
    id: root
    required property PlayerPage player
    spacing: 4

    Item {
        width: root.width
        height: 48
        PlayerIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            size: 28
            tooltipKey: "button_back"
            onActivated: root.player.leave()
        }
        PlayerIconButton {
            objectName: "panelButton"
            anchors.right: menuRow.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: root.player.offersPlayList
            icon: "list"
            size: 26
            tooltipKey: "player_list_panel"
            onActivated: root.player.togglePanel()
        }
        PlayerMenuRow {
            id: menuRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            player: root.player
        }
    }
    PlayerTitleBlock {
        x: 12
        width: root.width - 24
        title: root.player.title
        subtitle: root.player.episodeText
    }
}
