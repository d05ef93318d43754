import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The compact seasons selector and the two-column episode grid.
Column {
    id: root
    required property ContentDetailScreen screen
    readonly property real cellWidth: (root.width - 48 - 16) / 2

    Column {
        width: parent.width
        visible: root.screen.seasons.length > 0
        Item { width: 1; height: 32 }
        PlainText { x: 24; text: qsTr("detail_seasons"); font.pixelSize: 18; font.weight: 700 }
        Item { width: 1; height: 16 }
        SeasonSelector {
            objectName: "compactSeasons"
            width: parent.width
            seasons: root.screen.seasons
            selectedSeason: root.screen.selectedSeason
            inset: 24
            onSeasonSelected: (season) => root.screen.selectSeason(season)
        }
    }
    Item { width: 1; height: root.screen.seasons.length > 0 ? 24 : 32 }
    PlainText { x: 24; text: qsTr("detail_episodes"); font.pixelSize: 18; font.weight: 700 }
    Item { width: 1; height: 16 }
    PlainText {
        objectName: "compactEpisodesEmpty"
        x: 24
        visible: tiles.count === 0
        text: qsTr("home_no_content")
        color: Theme.app.textMuted
    }
    Grid {
        x: 24
        columns: 2
        spacing: 16
        Repeater {
            id: tiles
            model: root.screen.episodes
            delegate: EpisodeTile {
                width: root.cellWidth
                height: root.cellWidth * 4 / 3
                title: model.label
                artworkUrl: model.image
                progress: model.progress
                onActivated: root.screen.playEpisode(model.episodeId)
            }
        }
    }
}
