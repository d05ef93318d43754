import QtQuick
import Brevlin.Frame
import Brevlin.Collections

// The top bar and the body of the favourites page: a spinner until the favourites are loaded,
// the error's message, "favorites_empty" when no favourite is in the catalogue, else the three
// sections in the order movies, series, live channels.
Item {
    id: root
    required property FavoritesScreenController screen
    readonly property CollectionListController favorites: root.screen ? root.screen.favorites : null

    Rectangle { anchors.fill: parent; color: Theme.app.background }

    Rectangle {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: Theme.app.surface
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.app.border }
        FocusableTapTarget {
            id: back
            objectName: "favoritesBack"
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            width: 40
            height: 40
            Icon { anchors.centerIn: parent; name: "chevron_left"; size: 28 }
            onActivated: root.screen.close()
        }
        PlainText {
            anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: qsTr("favorites_title")
            font.pixelSize: 20
            font.weight: 700
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }

        CircularProgress {
            objectName: "favoritesSpinner"
            anchors.centerIn: parent
            size: 32
            stroke: 3
            visible: root.favorites !== null && root.favorites.isLoading
        }
        PlainText {
            objectName: "favoritesError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: root.favorites !== null && root.favorites.errorMessage !== ""
            text: root.favorites ? root.favorites.errorMessage : ""
            color: Theme.app.textSecondary
        }
        PlainText {
            objectName: "favoritesEmpty"
            anchors.centerIn: parent
            visible: root.favorites !== null && root.favorites.isLoaded && root.screen.isEmpty
            text: qsTr("favorites_empty")
            color: Theme.app.textSecondary
        }
        Flickable {
            id: sectionsView
            objectName: "favoritesSections"
            anchors.fill: parent
            visible: root.favorites !== null && root.favorites.isLoaded && !root.screen.isEmpty
            contentHeight: sections.implicitHeight + 48
            clip: true
            Column {
                id: sections
                x: 24
                y: 24
                width: body.width - 48
                spacing: 16
                FavoritesSection {
                    objectName: "moviesSection"
                    width: parent.width
                    title: qsTr("nav_movies")
                    icon: "movie"
                    cards: root.screen ? root.screen.movies : null
                    onOpened: index => root.screen.open("movie", index)
                }
                FavoritesSection {
                    objectName: "seriesSection"
                    width: parent.width
                    title: qsTr("nav_series")
                    icon: "tv"
                    cards: root.screen ? root.screen.series : null
                    onOpened: index => root.screen.open("series", index)
                }
                FavoritesSection {
                    objectName: "liveSection"
                    width: parent.width
                    title: qsTr("nav_tv")
                    icon: "live_tv"
                    cards: root.screen ? root.screen.live : null
                    onOpened: index => root.screen.open("live", index)
                }
            }
        }
        WheelScroller { flickable: sectionsView }
    }
}
