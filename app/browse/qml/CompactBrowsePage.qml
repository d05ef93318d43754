import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// A page of the compact home shell for one kind: the product mark, the day's spotlight (movies
// and series, only while nothing is in continue watching), the continue-watching row, the rail
// of sort, filter and category chips (while the kind has a visible category) and a lazy
// three-column grid, all in one vertical scroll.
GridView {
    id: root
    required property HomeScreen home
    required property BrowseController controller
    required property BrowseGridModel grid
    required property BrowseGridModel continueWatching
    required property BrowseEntriesModel entries
    required property string contentType
    required property string fallbackIcon

    readonly property bool posterKind: root.controller.posterKind
    readonly property real tileWidth: (root.width - 32 - 24) / 3
    property bool userScrolled: false
    onMovementStarted: root.userScrolled = true

    objectName: "compactGrid"
    clip: true
    leftMargin: 16
    rightMargin: 4
    bottomMargin: 16
    cellWidth: (root.width - 20) / 3
    cellHeight: root.tileWidth / (root.posterKind ? 2 / 3 : 1) + 12
    model: root.grid
    reuseItems: true

    header: Column {
        width: root.width - 20
        // The spotlight and rows arrive after the first layout: keep the page at its top.
        onHeightChanged: if (!root.userScrolled) root.positionViewAtBeginning()
        Row {
            x: 0
            topPadding: 12
            bottomPadding: 4
            spacing: 4
            BrandLogo { iconSize: 36; fontSize: 20; gap: 4 }
        }
        SpotlightCarousel {
            objectName: "spotlight"
            width: parent.width
            items: root.controller.spotlight
            onTapped: (entry) => root.home.openItem(root.contentType, entry.item)
        }
        Column {
            objectName: "continueWatchingRow"
            width: parent.width
            visible: root.continueWatching.count > 0
            height: root.continueWatching.count > 0 ? implicitHeight : 0
            PlainText {
                topPadding: 16
                bottomPadding: 12
                text: qsTr("continue_watch")
                font.pixelSize: 20
                font.weight: 700
                color: Theme.app.textPrimary
            }
            ListView {
                width: parent.width
                height: 200
                orientation: ListView.Horizontal
                spacing: 12
                clip: true
                model: root.continueWatching
                delegate: ContinueWatchingCard {
                    id: card
                    required property int index
                    // The row's roles fill the card's own fields.
                    required title
                    required imageUrl
                    required progress
                    objectName: "continueCard"
                    height: 200
                    fallbackIcon: root.fallbackIcon
                    onActivated: root.home.openContinueWatching(root.contentType, card.index)
                }
            }
            Item { width: 1; height: 16 }
        }
        ListView {
            id: rail
            objectName: "categoryRail"
            width: parent.width
            visible: root.entries.categoryCount > 0
            height: root.entries.categoryCount > 0 ? 50 : 0
            orientation: ListView.Horizontal
            spacing: 12
            clip: true
            // Live pages offer no watch-later chip; no chip selects continue watching.
            model: root.entries
            header: Row {
                rightPadding: 12
                SortMenuButton { controller: root.controller }
            }
            delegate: FocusableTapTarget {
                id: chip
                required property int index
                required property string label
                required property bool translated
                required property string icon
                required property bool selected
                required property string entryName
                visible: chip.entryName !== "continueWatching"
                width: chip.entryName !== "continueWatching" ? chipContent.implicitWidth + 40 : 0
                height: 40
                onActivated: root.entries.activate(chip.index)
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: chip.selected ? Theme.app.accent : Theme.app.surfaceRaised
                    border.width: chip.selected ? 1.5 : 0
                    border.color: Theme.app.accent
                }
                Item {
                    id: chipContent
                    anchors.centerIn: parent
                    implicitWidth: chip.icon.length > 0 ? 20 : chipLabel.implicitWidth
                    implicitHeight: 20
                    Icon {
                        anchors.centerIn: parent
                        visible: chip.icon.length > 0
                        name: chip.entryName === "watchLater" ? "list" : "favorite_border"
                        size: 20
                        color: chip.selected ? Theme.app.onAccent : Theme.app.textPrimary
                    }
                    PlainText {
                        id: chipLabel
                        anchors.centerIn: parent
                        visible: chip.icon.length === 0
                        text: chip.translated ? qsTr(chip.label) : chip.label
                        font.pixelSize: 14
                        font.weight: chip.selected ? 600 : 500
                        color: chip.selected ? Theme.app.onAccent : Theme.app.textPrimary
                    }
                }
            }
        }
        PlainText {
            objectName: "compactEmpty"
            width: parent.width
            visible: root.grid.count === 0 && !root.controller.listing
            topPadding: 48
            bottomPadding: 48
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("home_no_content")
            color: Theme.app.textPrimary
        }
        Item { width: 1; height: 16 }
    }

    // Posters for movies and series (the title stands in for missing artwork), logos alone on
    // the panel colour for channels.
    delegate: Item {
        id: cell
        required property int index
        required property string title
        required property string imageUrl
        width: root.cellWidth
        height: root.cellHeight
        PosterCard {
            objectName: "compactPoster"
            visible: root.posterKind
            enabled: root.posterKind
            width: root.tileWidth
            height: cell.height - 12
            imageUrl: root.posterKind ? cell.imageUrl : ""
            title: cell.title
            fallbackIcon: root.fallbackIcon
            onActivated: root.home.openContentDetail(root.contentType, cell.index)
        }
        CompactChannelCard {
            objectName: "compactChannel"
            visible: !root.posterKind
            enabled: !root.posterKind
            width: root.tileWidth
            height: cell.height - 12
            logoUrl: root.posterKind ? "" : cell.imageUrl
            onActivated: root.home.openContentDetail(root.contentType, cell.index)
        }
    }
}
