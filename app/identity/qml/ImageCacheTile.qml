import QtQuick
import Brevlin.Frame

// How much room the artwork cache takes, and emptying it after a confirmation. The room is
// measured each time the tile is built.
SettingsListEntry {
    id: root
    required property CacheSettingsController controller

    objectName: "imageCacheTile"
    icon: "cleaning_services"
    title: qsTr("settings_cache_title")
    subtitle: root.controller ? Texts.fill(qsTr(root.controller.subtitleKey), { size: root.controller.sizeText }) : ""
    enabled: root.controller !== null && !root.controller.clearing
    onActivated: root.controller.confirmClearArtworkCache()
    Component.onCompleted: if (root.controller) root.controller.loadArtworkCacheSize()

    CircularProgress {
        visible: root.controller !== null && root.controller.clearing
        size: 18
        stroke: 2
        color: Theme.app.accent
    }
}
