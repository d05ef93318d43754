import QtQuick
import Brevlin.Frame

// How much room the artwork cache takes, and emptying it after a confirmation.
SettingsListEntry {
    id: root
    required property CacheSettingsController controller

    objectName: "imageCacheTile"
    icon: "cleaning_services"
    title: qsTr("settings_cache_title")
    subtitle: root.controller ? Texts.fill(qsTr(root.controller.subtitleKey), { size: root.controller.sizeText }) : ""
    enabled: root.controller !== null && !root.controller.clearing
    onActivated: root.controller.confirmClearArtworkCache()

    CircularProgress {
        visible: root.controller !== null && root.controller.clearing
        size: 18
        stroke: 2
        color: Theme.app.accent
    }
}
