import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// A series' season chips and the episode grid of the selected season.
Column {
    id: root
    required property ContentDetailScreen screen
    readonly property var grid: root.screen.episodeGrid(root.width)

    Column {
        width: parent.width
        visible: root.screen.seasons.length > 0
        SectionTitle { text: qsTr("detail_seasons") }
        Item { width: 1; height: 12 }
        ListView {
            objectName: "seasonChips"
            width: parent.width
            height: 44
            orientation: ListView.Horizontal
            spacing: 10
            clip: true
            model: root.screen.seasons
            delegate: FocusableTapTarget {
                id: chip
                required property int modelData
                readonly property bool chosen: chip.modelData === root.screen.selectedSeason
                objectName: "seasonChip" + chip.modelData
                width: Math.max(44, number.implicitWidth + 28)
                height: 44
                onActivated: root.screen.selectSeason(chip.modelData)
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: chip.chosen ? Theme.app.accent : Theme.app.surfaceRaised
                    border.width: chip.focused ? 2 : (chip.hovered ? 1 : 0)
                    border.color: chip.chosen ? Theme.app.textPrimary : Theme.app.accent
                }
                PlainText {
                    id: number
                    anchors.centerIn: parent
                    text: String(chip.modelData)
                    font.pixelSize: 15
                    font.weight: 700
                    color: chip.chosen ? Theme.app.onAccent : Theme.app.textPrimary
                }
            }
        }
        Item { width: 1; height: 28 }
    }

    SectionTitle { text: qsTr("detail_episodes") }
    Item { width: 1; height: 12 }
    EmptyStateView {
        objectName: "episodesEmpty"
        width: parent.width
        visible: episodeRepeater.count === 0
        title: qsTr("home_no_content")
        icon: "list"
    }
    Grid {
        objectName: "episodeGrid"
        columns: root.grid.columns
        spacing: 16
        Repeater {
            id: episodeRepeater
            model: root.screen.episodes
            delegate: DetailEpisodeTile {
                required property string label
                required property string image
                required property real progress
                required property string episodeId
                width: root.grid.tileWidth
                height: root.grid.tileHeight
                title: label
                imageUrl: image
                watched: progress
                onActivated: root.screen.playEpisode(episodeId)
            }
        }
    }
}
