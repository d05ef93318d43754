import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The "tv-settings" route: the account header and a column of pills in the remote-control focus
// graph, up and down between rows, Enter to act. Without the home content there is no refresh
// row, and accounts and categories are each other's neighbours.
ControllerScreen {
    id: root
    readonly property SettingsRouteController route: root.controller as SettingsRouteController
    readonly property SettingsPage settings: root.route ? root.route.settings : null
    readonly property bool signedIn: root.settings !== null && !root.settings.guest
    readonly property bool hasRefresh: root.settings !== null && root.settings.hasRefresh
    readonly property bool refreshing: root.settings !== null && root.settings.refreshing
    readonly property bool lightModeOn: root.settings !== null && root.settings.player !== null && root.settings.player.lightMode
    readonly property bool consentOn: root.settings !== null && root.settings.consent !== null && root.settings.consent.consent

    objectName: "tvSettingsPage"

    Rectangle { anchors.fill: parent; color: Theme.app.background }
    TvFocusScope {
        id: scope
        objectName: "tvFocusScope"
        anchors.fill: parent
        route: "tv-settings"
        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: rows.implicitHeight + 64
            boundsBehavior: Flickable.StopAtBounds
            Loader {
                id: rows
                active: root.settings !== null
                width: Math.min(scroller.width - 48, 640)
                x: (scroller.width - width) / 2
                y: 32
                sourceComponent: Column {
                    id: column
                    width: rows.width
                    spacing: 6
                    SettingsAccountHeader {
                        width: column.width
                        settings: root.settings
                    }
                    PlainText {
                        x: 16
                        topPadding: 12
                        bottomPadding: 8
                        text: qsTr("nav_settings")
                        font.pixelSize: 24
                        font.weight: 700
                        color: Theme.app.textPrimary
                    }
                    FocusPillButton {
                        objectName: "tv_set_accounts"
                        width: column.width
                        focusId: "tv_set_accounts"
                        autofocus: true
                        downId: root.hasRefresh ? "tv_set_refresh" : "tv_set_categories"
                        icon: "playlist_play"
                        label: qsTr("tv_settings_accounts")
                        onActivated: root.settings.openAccountManagement()
                    }
                    // Built only with the home content, so the row joins the graph when it exists.
                    Loader {
                        width: column.width
                        active: root.hasRefresh
                        sourceComponent: FocusPillButton {
                            objectName: "tv_set_refresh"
                            focusId: "tv_set_refresh"
                            upId: "tv_set_accounts"
                            downId: "tv_set_categories"
                            icon: root.refreshing ? "hourglass_empty" : "refresh"
                            label: qsTr(root.refreshing ? "settings_refresh_running" : "settings_refresh")
                            onActivated: if (!root.refreshing) root.settings.refresh()
                        }
                    }
                    FocusPillButton {
                        objectName: "tv_set_categories"
                        width: column.width
                        focusId: "tv_set_categories"
                        upId: root.hasRefresh ? "tv_set_refresh" : "tv_set_accounts"
                        downId: "tv_set_language"
                        icon: "category"
                        label: qsTr("category_visibility_manage")
                        onActivated: root.settings.openCategories()
                    }
                    FocusPillButton {
                        objectName: "tv_set_language"
                        width: column.width
                        focusId: "tv_set_language"
                        upId: "tv_set_categories"
                        downId: "tv_set_light_mode"
                        icon: "language"
                        label: qsTr("settings_language") + "  ·  " + root.settings.currentLanguageName
                        onActivated: root.settings.openTvLanguage()
                    }
                    FocusPillButton {
                        objectName: "tv_set_light_mode"
                        width: column.width
                        focusId: "tv_set_light_mode"
                        upId: "tv_set_language"
                        downId: "tv_set_analytics"
                        icon: root.lightModeOn ? "flash_on" : "flash_off"
                        selected: root.lightModeOn
                        label: qsTr("tv_settings_light_mode") + "  ·  "
                               + qsTr(root.lightModeOn ? "tv_settings_light_mode_on" : "tv_settings_light_mode_off")
                        onActivated: if (root.settings.player !== null) root.settings.player.toggleLightMode()
                    }
                    FocusPillButton {
                        objectName: "tv_set_analytics"
                        width: column.width
                        focusId: "tv_set_analytics"
                        upId: "tv_set_light_mode"
                        downId: "tv_set_logout"
                        icon: "insights"
                        selected: root.consentOn
                        label: qsTr("analytics_consent_title") + "  ·  " + qsTr(root.consentOn ? "tv_on" : "tv_off")
                        // No question first: the remote switches consent either way at once.
                        onActivated: if (root.settings.consent !== null) root.settings.consent.setAnalyticsConsent(!root.consentOn)
                    }
                    FocusPillButton {
                        objectName: "tv_set_logout"
                        width: column.width
                        focusId: "tv_set_logout"
                        upId: "tv_set_analytics"
                        icon: root.signedIn ? "logout" : "login"
                        label: qsTr(root.signedIn ? "tv_settings_logout" : "button_sign_in_or_register")
                        onActivated: root.signedIn ? root.settings.confirmSignOut() : root.settings.openSignIn()
                    }
                }
            }
        }
    }
}
