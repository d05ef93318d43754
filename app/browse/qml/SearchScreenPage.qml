import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The page of "search": the bar with the query box, then the recent searches while the query is
// empty, the no-results view, or the scope chips over the result sections.
ControllerScreen {
    id: root

    readonly property SearchScreen search: root.controller as SearchScreen
    readonly property var sectionKeys: ["", "nav_movies", "nav_series", "nav_tv"]
    readonly property var sectionIcons: ["", "movie", "tv", "live_tv"]

    function resultsOf(section) {
        return section === 1 ? root.search.movieResults : section === 2 ? root.search.seriesResults : root.search.channelResults
    }
    function countLabel(key, n) { return qsTr(key) + " (" + n + ")" }

    Rectangle {
        anchors.fill: parent
        color: Theme.app.background
    }

    Item {
        id: bar
        objectName: "searchBar"
        width: parent.width
        height: 64

        FocusableTapTarget {
            id: backButton
            objectName: "searchBack"
            x: 12
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: qsTr("button_back")
            onActivated: if (root.search) root.search.back()
            Icon { anchors.centerIn: parent; name: "arrow_back"; color: backButton.highlighted ? Theme.app.accent : Theme.app.textPrimary }
        }
        Rectangle {
            id: box
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            height: 44
            radius: 6
            color: Theme.app.surface
            border.width: input.activeFocus ? 1 : 0
            border.color: Theme.app.accent

            Icon {
                id: searchIcon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: Theme.app.textMuted
            }
            TextInput {
                id: input
                objectName: "searchQueryInput"
                anchors.left: searchIcon.right
                anchors.leftMargin: 10
                anchors.right: clearButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                focus: true
                font: Theme.font(15, 500)
                color: Theme.app.textPrimary
                selectionColor: Theme.alpha(Theme.app.accent, 0.4)
                selectedTextColor: Theme.app.textPrimary
                cursorDelegate: Rectangle { width: 2; color: Theme.app.accent; visible: input.cursorVisible }
                inputMethodHints: Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeySearch
                onTextEdited: if (root.search) root.search.onQueryChanged(input.text)
                onAccepted: if (root.search) root.search.rememberCurrentSearch()
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: input.text.length === 0
                    text: qsTr("search_hint")
                    font.pixelSize: 15
                    color: Theme.app.textMuted
                }
            }
            FocusableTapTarget {
                id: clearButton
                objectName: "searchClear"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: root.search !== null && root.search.query.length > 0 ? 36 : 0
                height: 36
                visible: root.search !== null && root.search.query.length > 0
                onActivated: root.search.clearQuery()
                Icon { anchors.centerIn: parent; name: "close"; size: 20; color: Theme.app.textMuted }
            }
        }
        Connections {
            target: root.search
            function onFieldTextChanged() {
                input.text = root.search.fieldText
                input.cursorPosition = input.text.length
            }
        }
    }

    // The three result columns keep to a readable width on a wide window.
    Loader {
        id: body
        objectName: "searchBody"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 820)
        active: root.search !== null
        sourceComponent: root.search === null ? null
                        : root.search.query.length === 0 ? recentView
                        : !root.search.hasResults ? noResultsView : resultsView
    }

    Component {
        id: noResultsView
        EmptyStateView {
            objectName: "searchNoResults"
            icon: "search_off"
            title: Texts.fill(qsTr("search_no_results"), { query: root.search.query })
        }
    }

    Component {
        id: recentView
        Item {
            EmptyStateView {
                objectName: "searchTypeToSearch"
                anchors.fill: parent
                visible: root.search.recentTerms.length === 0
                icon: "search"
                title: Texts.fill(qsTr("search_type_to_search"), { contentType: qsTr("search_content_all") })
            }
            ListView {
                id: recentList
                objectName: "recentList"
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                visible: root.search.recentTerms.length > 0
                clip: true
                model: root.search.recentTerms
                header: Item {
                    width: ListView.view.width
                    height: 52
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("search_recent")
                        font.pixelSize: 16
                        font.weight: 600
                    }
                    ThemeButton {
                        objectName: "recentClear"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        label: qsTr("search_recent_clear")
                        onActivated: root.search.clearRecentSearches()
                    }
                }
                delegate: FocusableTapTarget {
                    id: row
                    required property string modelData
                    objectName: "recentTerm"
                    width: ListView.view.width
                    height: Math.max(48, termText.implicitHeight + 16)
                    onActivated: root.search.pickRecent(row.modelData)
                    Rectangle { anchors.fill: parent; radius: 6; color: row.highlighted ? Theme.app.surface : "transparent" }
                    Icon { id: historyIcon; x: 8; anchors.verticalCenter: parent.verticalCenter; name: "history"; size: 20; color: Theme.app.textMuted }
                    PlainText {
                        id: termText
                        anchors.left: historyIcon.right
                        anchors.leftMargin: 16
                        anchors.right: arrow.left
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 15
                    }
                    Icon { id: arrow; anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter; name: "north_west"; size: 20; color: Theme.app.textMuted }
                }
            }
            WheelScroller { flickable: recentList }
        }
    }

    Component {
        id: resultsView
        Item {
            id: results
            readonly property real columnWidth: (width - 48 - 2 * 12) / 3
            readonly property real cardHeight: results.columnWidth / 0.65

            Row {
                id: chips
                objectName: "scopeChips"
                x: 24
                height: 52
                spacing: 8
                Repeater {
                    model: 4
                    delegate: FocusableTapTarget {
                        id: chip
                        required property int index
                        readonly property bool selected: root.search.scope === chip.index
                        objectName: "scopeChip" + chip.index
                        anchors.verticalCenter: parent.verticalCenter
                        width: chipText.implicitWidth + 28
                        height: 36
                        onActivated: root.search.selectScope(chip.index)
                        Rectangle {
                            anchors.fill: parent
                            radius: 18
                            color: chip.selected ? Theme.app.accent : chip.highlighted ? Theme.app.surfaceRaised : Theme.app.surface
                        }
                        PlainText {
                            id: chipText
                            anchors.centerIn: parent
                            text: root.countLabel(["search_scope_all", "nav_movies", "nav_series", "nav_tv"][chip.index],
                                                  root.search.counts[chip.index])
                            font.pixelSize: 14
                            font.weight: 600
                            color: chip.selected ? "white" : Theme.app.textPrimary
                        }
                    }
                }
            }

            EmptyStateView {
                objectName: "scopeNoResults"
                anchors.top: chips.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                visible: root.search.sections.length === 0
                icon: "search_off"
                title: Texts.fill(qsTr("search_no_results"), { query: root.search.query })
            }

            component SectionHeader: Item {
                id: header
                required property int section
                width: results.width - 48
                height: 48
                PlainText {
                    objectName: "sectionTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.countLabel(root.sectionKeys[header.section], root.search.counts[header.section])
                    font.pixelSize: 17
                    font.weight: 700
                }
                ThemeButton {
                    objectName: "showAll"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.search.scope === 0 && root.search.counts[header.section] >= 10
                    label: Texts.fill(qsTr("search_show_all"), { n: root.search.counts[header.section] })
                    onActivated: root.search.selectScope(header.section)
                }
            }

            // Scope all: each shown section with its first cards.
            ListView {
                id: allSections
                objectName: "allSections"
                anchors.top: chips.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                visible: root.search.scope === 0
                clip: true
                model: root.search.scope === 0 ? root.search.sections : []
                footer: Item { width: 1; height: 16 }
                delegate: Column {
                    id: sectionBlock
                    required property int modelData
                    x: 24
                    spacing: 0
                    SectionHeader { section: sectionBlock.modelData }
                    Grid {
                        columns: 3
                        columnSpacing: 12
                        rowSpacing: 12
                        bottomPadding: 12
                        Repeater {
                            model: root.resultsOf(sectionBlock.modelData)
                            delegate: SearchResultCard {
                                required property int index
                                required title
                                required imageUrl
                                width: results.columnWidth
                                height: results.cardHeight
                                fallbackIcon: root.sectionIcons[sectionBlock.modelData]
                                logo: sectionBlock.modelData === 3
                                onActivated: root.search.openResult(sectionBlock.modelData, index)
                            }
                        }
                    }
                }
            }
            WheelScroller { flickable: allSections }

            // One scope: every result of its section.
            GridView {
                id: scopeGrid
                objectName: "scopeGrid"
                readonly property int section: root.search.sections.length > 0 ? root.search.sections[0] : 1
                anchors.top: chips.bottom
                anchors.bottom: parent.bottom
                x: 24
                width: parent.width - 48 + 12
                visible: root.search.scope !== 0 && root.search.sections.length > 0
                clip: true
                cellWidth: results.columnWidth + 12
                cellHeight: results.cardHeight + 12
                reuseItems: true
                model: root.search.scope !== 0 ? root.resultsOf(root.search.scope) : null
                header: SectionHeader { section: scopeGrid.section }
                footer: Item { width: 1; height: 16 }
                delegate: SearchResultCard {
                    required property int index
                    required title
                    required imageUrl
                    width: results.columnWidth
                    height: results.cardHeight
                    fallbackIcon: root.sectionIcons[scopeGrid.section]
                    logo: scopeGrid.section === 3
                    onActivated: root.search.openResult(scopeGrid.section, index)
                }
            }
            WheelScroller { flickable: scopeGrid }
        }
    }
}
