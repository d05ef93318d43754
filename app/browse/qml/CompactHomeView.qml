import QtQuick
import Brevlin.Frame
import Brevlin.Browse

// The compact shell of the home screen (TV flavour, small windows): its three catalogue pages
// over the same controllers as the desktop shell.
CompactHomeShell {
    id: root
    required property HomeScreen home

    objectName: "compactHomeShell"
    shell: root.home.shell
    pages: root.home.compactSettingsPageUrl.toString() !== ""
           ? ({ movies: moviesPage, series: seriesPage, tvChannels: livePage, settings: settingsPage })
           : ({ movies: moviesPage, series: seriesPage, tvChannels: livePage })

    Component {
        id: moviesPage
        CompactBrowsePage {
            home: root.home
            controller: root.home.movies
            grid: root.home.movieGrid
            continueWatching: root.home.movieContinue
            entries: root.home.movieEntries
            contentType: "movie"
            fallbackIcon: "movie"
        }
    }
    Component {
        id: seriesPage
        CompactBrowsePage {
            home: root.home
            controller: root.home.series
            grid: root.home.seriesGrid
            continueWatching: root.home.seriesContinue
            entries: root.home.seriesEntries
            contentType: "series"
            fallbackIcon: "tv"
        }
    }
    Component {
        id: livePage
        CompactBrowsePage {
            home: root.home
            controller: root.home.live
            grid: root.home.liveGrid
            continueWatching: root.home.liveContinue
            entries: root.home.liveEntries
            contentType: "live"
            fallbackIcon: "live_tv"
        }
    }
    Component {
        id: settingsPage
        Loader {
            id: settingsLoader
            objectName: "settingsTab"
            Component.onCompleted: settingsLoader.setSource(root.home.compactSettingsPageUrl,
                                                            { settings: root.home.makeSettingsPage(settingsLoader) })
        }
    }
}
