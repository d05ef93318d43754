import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The desktop shell of the home screen: its sections, the search field bound to the desktop
// search and, in each catalogue tab, the tab body of that kind.
DesktopShell {
    id: root
    required property HomeScreen home

    objectName: "homeShell"
    shell: root.home.shell
    recentSearches: root.home.search.recentTerms
    pages: root.home.settingsPageUrl.toString() !== ""
           ? ({ movies: moviesTab, series: seriesTab, tvChannels: liveTab, settings: settingsTab })
           : ({ movies: moviesTab, series: seriesTab, tvChannels: liveTab })
    onSearchEdited: (text) => root.home.search.onTextChanged(text)
    onSearchSubmitted: root.home.search.rememberCurrent()
    onSearchLeft: root.home.search.rememberCurrent()
    onRecentPicked: (term) => root.home.search.setQuery(term)
    onRecentCleared: root.home.search.clearRecentSearches()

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
    Component {
        id: settingsTab
        Loader {
            id: settingsLoader
            objectName: "settingsTab"
            Component.onCompleted: settingsLoader.setSource(root.home.settingsPageUrl,
                                                            { settings: root.home.makeSettingsPage(settingsLoader) })
        }
    }
}
