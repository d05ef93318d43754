import QtQuick
import Brevlin.Frame
import Brevlin.Browse
import Brevlin.RemotePlay

// The wide action bar, wrapping: play / resume / next episode, play on TV, the trailer, the
// history removal and the favourite and watch-later toggles.
FocusScope {
    id: root
    required property ContentDetailScreen screen
    implicitHeight: bar.implicitHeight

    Flow {
        id: bar
        width: parent.width
        spacing: 12

        ActionButton {
            objectName: "detailPrimary"
            icon: "play_arrow"
            label: qsTr(root.screen.primaryLabel)
            primary: true
            focus: true
            onActivated: root.screen.playFromDetail()
        }
        PlayOnTvButton {
            style: "labelled"
            buildRequest: function() { return root.screen.remotePlayRequest() }
        }
        ActionButton {
            objectName: "detailTrailer"
            visible: root.screen.hasTrailer
            icon: "ondemand_video"
            label: qsTr("detail_trailer")
            onActivated: root.screen.openTrailer()
        }
        ActionButton {
            objectName: "detailRemoveHistory"
            visible: root.screen.hasProgress
            icon: "delete"
            label: qsTr("detail_remove_from_history")
            onActivated: root.screen.removeFromHistory()
        }
        DetailToggleButton {
            objectName: "detailFavorite"
            visible: root.screen.showToggles
            active: root.screen.isFavorite
            activeIcon: "favorite"
            inactiveIcon: "favorite_border"
            label: qsTr(active ? "detail_favorite_remove" : "detail_add_to_favorites")
            onActivated: root.screen.toggleFavoriteFromDetail()
        }
        DetailToggleButton {
            objectName: "detailWatchLater"
            visible: root.screen.showWatchLater
            active: root.screen.isWatchLater
            activeIcon: "check"
            inactiveIcon: "add"
            label: qsTr(active ? "detail_watch_later_remove" : "detail_watch_later")
            onActivated: root.screen.toggleWatchLaterFromDetail()
        }
    }
}
