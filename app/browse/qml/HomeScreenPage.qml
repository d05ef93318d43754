import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The page of "home": the desktop shell with a browse page in each catalogue tab.
ControllerScreen {
    id: root

    readonly property HomeScreen home: root.controller as HomeScreen

    DesktopShell {
        id: shell
        objectName: "homeShell"
        anchors.fill: parent
        visible: root.home !== null
        shell: root.home ? root.home.shell : fallbackShell
        recentSearches: root.home ? root.home.search.recentTerms : []
        pages: ({ movies: moviesTab, series: seriesTab, tvChannels: liveTab })
        onSearchEdited: (text) => root.home.search.onTextChanged(text)
        onSearchSubmitted: root.home.search.rememberCurrent()
        onRecentPicked: (term) => root.home.search.setQuery(term)
        onRecentCleared: root.home.search.clearRecentSearches()
    }
    HomeShellModel { id: fallbackShell }

    Component {
        id: moviesTab
        HomeTabBody {
            home: root.home
            controller: root.home.movies
            grid: root.home.movieGrid
            entries: root.home.movieEntries
            contentType: "movie"
            fallbackIcon: "movie"
        }
    }
    Component {
        id: seriesTab
        HomeTabBody {
            home: root.home
            controller: root.home.series
            grid: root.home.seriesGrid
            entries: root.home.seriesEntries
            contentType: "series"
            fallbackIcon: "tv"
        }
    }
    Component {
        id: liveTab
        HomeTabBody {
            home: root.home
            controller: root.home.live
            grid: root.home.liveGrid
            entries: root.home.liveEntries
            contentType: "live"
            fallbackIcon: "live_tv"
        }
    }
}
