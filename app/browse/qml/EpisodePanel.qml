import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The player's episode panel: the seasons, and the episodes of the shown season as tiles.
Rectangle {
    id: root
    property var items: []
    property int currentIndex: 0
    property int seasonChoice: -1
    property string title
    property string subtitle
    property string categoryName
    signal selected(int index)
    signal seasonPicked(int season)

    color: Theme.alpha(Theme.app.background, 0.94)

    PlayerPanelModel {
        id: panel
        items: root.items
        currentIndex: root.currentIndex
        seasonChoice: root.seasonChoice
    }

    PanelHeader {
        id: header
        width: root.width
        title: root.title
        subtitle: root.subtitle
    }
    Column {
        id: seasonBlock
        anchors.top: header.bottom
        width: root.width
        spacing: 4
        PlainText {
            x: 16
            visible: panel.shownSeason >= 0
            text: qsTr("detail_seasons")
            font.pixelSize: 14
            font.weight: 600
            color: Theme.app.textSecondary
        }
        SeasonSelector {
            objectName: "panelSeasons"
            width: root.width
            visible: panel.shownSeason >= 0
            inset: 16
            seasons: panel.seasons
            selectedSeason: panel.shownSeason
            onSeasonSelected: (season) => root.seasonPicked(season)
        }
        PlainText {
            x: 16
            text: qsTr("detail_episodes")
            font.pixelSize: 14
            font.weight: 600
            color: Theme.app.textSecondary
        }
    }
    GridView {
        id: grid
        objectName: "panelEpisodes"
        readonly property int columns: Math.max(1, Math.ceil((width - 16) / (220 + 16)))
        anchors.top: seasonBlock.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: 16
        width: root.width - 16
        clip: true
        cellWidth: width / columns
        cellHeight: (cellWidth - 16) * 4 / 3 + 16
        model: panel.episodeTiles
        delegate: EpisodeTile {
            required property var modelData
            objectName: "episodeTile"
            width: grid.cellWidth - 16
            height: grid.cellHeight - 16
            title: modelData.label
            artworkUrl: modelData.image
            progress: modelData.progress
            current: modelData.highlighted
            onActivated: root.selected(modelData.index)
        }
    }
    WheelScroller { flickable: grid }
}
