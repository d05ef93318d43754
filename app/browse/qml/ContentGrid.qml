import QtQuick
import Brevlin.Frame
import Brevlin.Guide
import Brevlin.Browse

// The browse page of one kind: the rails and category entries (a side panel from 900 wide, a
// chip row below), the sort menu and the lazy grid of the listed tiles, narrowed by the
// desktop search. Every control calls the controller; the page keeps no state.
Item {
    id: root
    required property BrowseController controller
    required property BrowseGridModel grid
    required property BrowseEntriesModel entries
    required property string fallbackIcon
    signal opened(int row)

    readonly property bool posterKind: root.controller.posterKind
    readonly property int panelWidth: CatalogueLayout.sidePanelWidth(root.width)
    readonly property bool searching: root.grid.query.length > 0

    Rectangle {
        id: panel
        objectName: "browseSidePanel"
        visible: root.panelWidth > 0
        width: root.panelWidth
        height: root.height
        color: Theme.app.backgroundDeep
        Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.app.border }
        ListView {
            id: panelList
            anchors.fill: parent
            anchors.rightMargin: 1
            topMargin: 12
            bottomMargin: 12
            clip: true
            model: root.panelWidth > 0 ? root.entries : null
            // Right leaves the entries for the grid.
            Keys.onRightPressed: gridView.enter()
            delegate: FocusScope {
                id: panelEntry
                required property int index
                required property string label
                required property bool translated
                required property string icon
                required property bool selected
                required property string entryName
                width: panelList.width
                height: entryColumn.height
                onActiveFocusChanged: if (activeFocus) panelList.currentIndex = panelEntry.index
                Column {
                    id: entryColumn
                    width: parent.width
                    RailItem {
                        objectName: "entry_" + panelEntry.entryName
                        focus: true
                        width: parent.width
                        label: panelEntry.translated ? qsTr(panelEntry.label) : panelEntry.label
                        icon: panelEntry.icon
                        selected: panelEntry.selected
                        onActivated: root.entries.activate(panelEntry.index)
                    }
                    Item {
                        visible: panelEntry.index === root.entries.railCount - 1
                        width: parent.width
                        height: panelEntry.index === root.entries.railCount - 1 ? 17 : 0
                        Rectangle { x: 16; width: parent.width - 32; height: 1; anchors.verticalCenter: parent.verticalCenter; color: Theme.app.border }
                    }
                }
            }
        }
        WheelScroller { flickable: panelList }
    }

    ListView {
        id: chips
        objectName: "browseChipRow"
        visible: root.panelWidth === 0
        width: root.width
        height: root.panelWidth === 0 ? 52 : 0
        orientation: ListView.Horizontal
        leftMargin: 24
        rightMargin: 24
        spacing: 8
        clip: true
        model: root.panelWidth === 0 ? root.entries : null
        Keys.onDownPressed: gridView.enter()
        delegate: FocusableTapTarget {
            id: chip
            required property int index
            required property string label
            required property bool translated
            required property string icon
            required property bool selected
            required property string entryName
            objectName: "chip_" + chip.entryName
            focus: chip.ListView.isCurrentItem
            focusRadius: 18
            onActiveFocusChanged: if (activeFocus) chips.currentIndex = chip.index
            y: 8
            height: 36
            width: chipRow.implicitWidth + 28
            onActivated: root.entries.activate(chip.index)
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: chip.selected ? Theme.app.accent : chip.highlighted ? Theme.app.surfaceRaised : Theme.app.surface
                border.width: chip.selected ? 0 : 1
                border.color: Theme.app.border
            }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                Icon {
                    visible: chip.icon.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: chip.icon
                    size: 16
                    color: chip.selected ? Theme.app.onAccent : Theme.app.textSecondary
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.translated ? qsTr(chip.label) : chip.label
                    font.pixelSize: 14
                    font.weight: chip.selected ? 600 : 500
                    color: chip.selected ? Theme.app.onAccent : Theme.app.textPrimary
                }
            }
        }
    }

    // Chips that run past an edge of the row: that edge fades with an arrow, which scrolls the
    // row by most of its width.
    component ChipRowEdge: Item {
        id: edge
        property bool after: false
        y: chips.y
        width: 64
        height: chips.height
        x: edge.after ? chips.width - edge.width : 0
        visible: chips.visible && chips.contentWidth + chips.leftMargin + chips.rightMargin > chips.width + 1
                 && (edge.after ? !chips.atXEnd : !chips.atXBeginning)
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: edge.after ? Theme.alpha(Theme.app.background, 0) : Theme.app.background }
                GradientStop { position: 0.6; color: Theme.app.background }
                GradientStop { position: 1; color: edge.after ? Theme.app.background : Theme.alpha(Theme.app.background, 0) }
            }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            x: edge.after ? parent.width - width - 8 : 8
            name: edge.after ? "chevron_right" : "chevron_left"
            size: 24
            color: Theme.app.textPrimary
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                const step = chips.width * 0.8
                const first = chips.originX - chips.leftMargin
                const last = chips.originX + chips.contentWidth + chips.rightMargin - chips.width
                chips.contentX = edge.after ? Math.min(last, chips.contentX + step) : Math.max(first, chips.contentX - step)
            }
        }
    }
    ChipRowEdge { objectName: "chipsMoreBefore" }
    ChipRowEdge { objectName: "chipsMoreAfter"; after: true }

    Item {
        id: area
        x: root.panelWidth
        y: chips.height
        width: root.width - root.panelWidth
        height: root.height - chips.height
        readonly property int columns: CatalogueLayout.columns(area.width - 48, root.posterKind)
        readonly property real aspect: root.posterKind ? 2 / 3 : 1

        EmptyStateView {
            objectName: "gridEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width, 480)
            visible: root.grid.count === 0
            icon: root.searching ? "search" : "inbox"
            title: root.searching ? Texts.fill(qsTr("search_no_results"), { query: root.grid.query }) : qsTr("home_no_content")
        }
        Item {
            id: header
            width: parent.width
            height: root.grid.count > 0 ? 60 : 0
            visible: root.grid.count > 0
            PlainText {
                objectName: "resultCount"
                visible: root.searching
                x: 24
                anchors.verticalCenter: sortButton.verticalCenter
                text: Texts.fill(qsTr("desktop_search_result_count", "", root.grid.count), { n: root.grid.count })
                font.pixelSize: 14
                color: Theme.app.textSecondary
            }
            SortMenuButton {
                id: sortButton
                objectName: "sortButton"
                visible: root.controller.allowedSorts.length >= 2
                anchors.right: parent.right
                anchors.rightMargin: 24
                y: 24
                controller: root.controller
            }
        }
        GridView {
            id: gridView
            objectName: "browseGrid"
            visible: root.grid.count > 0
            x: 24
            y: header.height
            width: area.width - 48 + 16
            height: area.height - header.height
            clip: true
            topMargin: 8
            bottomMargin: 24
            cellWidth: width / area.columns
            cellHeight: (cellWidth - 16) / area.aspect + 16
            reuseItems: true
            model: root.grid
            // Focus comes in on the first tile on screen, so the grid does not jump back to its
            // top; Left from the first column goes back to the entries.
            function enter() {
                if (root.grid.count === 0) return
                const first = gridView.indexAt(gridView.contentX + gridView.cellWidth / 2, gridView.contentY + gridView.cellHeight / 2)
                if (first >= 0 && (gridView.currentIndex < first || !gridView.currentItem || gridView.currentItem.y + gridView.cellHeight > gridView.contentY + gridView.height))
                    gridView.currentIndex = first
                gridView.forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onLeftPressed: (event) => {
                if (gridView.currentIndex % area.columns === 0) {
                    if (root.panelWidth > 0) panelList.forceActiveFocus(Qt.BacktabFocusReason)
                    else chips.forceActiveFocus(Qt.BacktabFocusReason)
                } else {
                    event.accepted = false
                }
            }
            // A click on a tile takes the focus to it, as on the desktop, so the search field
            // that had it lets go (and remembers its term) before the detail opens.
            function open(row) {
                gridView.currentIndex = row
                gridView.forceActiveFocus(Qt.MouseFocusReason)
                root.opened(row)
            }
            Keys.onUpPressed: (event) => {
                if (gridView.currentIndex < area.columns && root.panelWidth === 0) chips.forceActiveFocus(Qt.BacktabFocusReason)
                else event.accepted = false
            }
            delegate: FocusScope {
                id: cell
                required property int index
                required property string title
                required property string imageUrl
                required property real progress
                required property string itemKey
                required property string epgChannelId
                required property string nowTitle
                required property string plainName
                width: gridView.cellWidth
                height: gridView.cellHeight
                onActiveFocusChanged: if (activeFocus) gridView.currentIndex = cell.index
                Loader {
                    width: cell.width - 16
                    height: cell.height - 16
                    focus: true
                    sourceComponent: root.posterKind ? poster : channelTile
                }
                Component {
                    id: poster
                    PosterTile {
                        focus: true
                        title: cell.title
                        artworkUrl: cell.imageUrl
                        fallbackIcon: root.fallbackIcon
                        progress: cell.progress
                        onActivated: gridView.open(cell.index)
                    }
                }
                Component {
                    id: channelTile
                    ChannelTile {
                        focus: true
                        name: cell.title
                        logoUrl: cell.imageUrl
                        onActivated: gridView.open(cell.index)
                        below: NowNextLine {
                            streamKey: cell.itemKey.length > 0 ? cell.itemKey : cell.plainName
                            epgChannelId: cell.epgChannelId
                            channelName: cell.plainName
                            fallbackText: cell.nowTitle
                        }
                    }
                }
            }
        }
        // Over the grid: a notch moves one row of tiles (three lines of a third of a row).
        WheelScroller {
            objectName: "gridWheel"
            flickable: gridView
            lineStep: gridView.cellHeight / 3
        }
    }
}
