import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The player's playlist panel: the items as posters, the one playing marked.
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
    }

    PanelHeader {
        id: header
        width: root.width
        title: root.title
        trailing: panel.listsItems ? root.categoryName : ""
    }
    GridView {
        id: grid
        objectName: "panelPosters"
        readonly property int columns: Math.max(1, Math.ceil((width - 12) / (140 + 12)))
        visible: panel.listsItems
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: 16
        width: root.width - 20
        clip: true
        cellWidth: width / columns
        cellHeight: (cellWidth - 12) * 3 / 2 + 12
        model: panel.listsItems ? panel.entries : []
        delegate: Item {
            id: cell
            required property var modelData
            width: grid.cellWidth
            height: grid.cellHeight
            PosterCard {
                objectName: "panelPoster"
                width: cell.width - 12
                height: cell.height - 12
                title: cell.modelData.title
                imageUrl: cell.modelData.image
                fallbackIcon: "movie"
                onActivated: root.selected(cell.modelData.index)
            }
            Rectangle {
                objectName: "currentMark"
                visible: cell.modelData.current
                width: cell.width - 12
                height: cell.height - 12
                radius: 8
                color: Theme.alpha(Theme.status.videoBackground, 0.45)
                border.width: 2
                border.color: Theme.app.accent
                Icon { anchors.centerIn: parent; name: "equalizer"; size: 32; color: Theme.status.videoForeground }
            }
        }
    }
    WheelScroller { flickable: grid }
}
