import QtQuick
import Brevlin.Frame
import Brevlin.Browse
import Brevlin.RemotePlay

// The compact action block: the primary button beside play on TV and the icon toggles, then the
// trailer and history buttons across the full width.
Column {
    id: root
    required property ContentDetailScreen screen
    spacing: 12

    Row {
        width: parent.width
        spacing: 12
        CompactActionButton {
            objectName: "compactPrimary"
            width: parent.width - tv.implicitWidth - (favorite.visible ? favorite.width + 12 : 0)
                   - (watchLater.visible ? watchLater.width + 12 : 0)
            icon: "play_arrow"
            label: qsTr(root.screen.primaryLabel)
            onActivated: root.screen.playFromDetail()
        }
        PlayOnTvButton {
            id: tv
            style: "icon"
            leadingGap: 0
            anchors.verticalCenter: parent.verticalCenter
            buildRequest: function() { return root.screen.remotePlayRequest() }
        }
        ToggleIconButton {
            id: favorite
            objectName: "compactFavorite"
            visible: root.screen.showToggles
            anchors.verticalCenter: parent.verticalCenter
            selected: root.screen.isFavorite
            selectedIcon: "favorite"
            unselectedIcon: "favorite_border"
            iconSize: 24
            haptic: true
            onTriggered: root.screen.toggleFavoriteFromDetail()
        }
        ToggleIconButton {
            id: watchLater
            objectName: "compactWatchLater"
            visible: root.screen.showWatchLater
            anchors.verticalCenter: parent.verticalCenter
            selected: root.screen.isWatchLater
            selectedIcon: "check"
            unselectedIcon: "add"
            iconSize: 28
            haptic: true
            onTriggered: root.screen.toggleWatchLaterFromDetail()
        }
    }
    CompactActionButton {
        objectName: "compactTrailer"
        visible: root.screen.hasTrailer
        width: parent.width
        secondary: true
        icon: "ondemand_video"
        label: qsTr("detail_trailer")
        onActivated: root.screen.openTrailer()
    }
    CompactActionButton {
        objectName: "compactRemoveHistory"
        visible: root.screen.hasProgress
        width: parent.width
        secondary: true
        icon: "delete"
        label: qsTr("detail_remove_from_history")
        onActivated: root.screen.removeFromHistory()
    }
}
