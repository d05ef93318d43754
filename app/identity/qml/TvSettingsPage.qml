import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The "tv-settings" route: a column of focusable rows for the remote control. Without the home
// content there is no refresh row.
FocusScope {
    id: root
    required property ScreenController page
    readonly property SettingsPage settings: (root.page as SettingsRouteController).settings
    readonly property bool signedIn: !root.settings.guest
    readonly property var player: root.settings.player

    objectName: "tvSettingsPage"
    focus: true
    Component.onCompleted: accounts.forceActiveFocus()

    Rectangle { anchors.fill: parent; color: Theme.app.background }
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        Column {
            id: column
            width: Math.min(parent.width - 48, 640)
            x: (parent.width - width) / 2
            y: 32
            spacing: 6
            SettingsAccountHeader { width: column.width; settings: root.settings }
            PlainText {
                topPadding: 12
                bottomPadding: 8
                text: qsTr("nav_settings")
                font.pixelSize: 24
                font.weight: 700
                color: Theme.app.textPrimary
            }
            TvSettingsRow {
                id: accounts
                objectName: "tv_set_accounts"
                width: column.width
                icon: "playlist_play"
                title: qsTr("tv_settings_accounts")
                KeyNavigation.down: root.settings.hasRefresh ? refreshRow : categories
                onActivated: root.settings.openAccountManagement()
            }
            TvSettingsRow {
                id: refreshRow
                objectName: "tv_set_refresh"
                visible: root.settings.hasRefresh
                width: column.width
                icon: root.settings.refreshing ? "hourglass_empty" : "refresh"
                title: qsTr(root.settings.refreshing ? "settings_refresh_running" : "settings_refresh")
                KeyNavigation.up: accounts
                KeyNavigation.down: categories
                onActivated: root.settings.refresh()
            }
            TvSettingsRow {
                id: categories
                objectName: "tv_set_categories"
                width: column.width
                icon: "category"
                title: qsTr("category_visibility_manage")
                KeyNavigation.up: root.settings.hasRefresh ? refreshRow : accounts
                KeyNavigation.down: language
                onActivated: root.settings.openCategories()
            }
            TvSettingsRow {
                id: language
                objectName: "tv_set_language"
                width: column.width
                icon: "language"
                title: qsTr("settings_language") + "  ·  " + root.settings.currentLanguageName
                KeyNavigation.up: categories
                KeyNavigation.down: lightMode
                onActivated: root.settings.openTvLanguage()
            }
            TvSettingsRow {
                id: lightMode
                objectName: "tv_set_light_mode"
                visible: root.player !== null
                readonly property bool on: root.player !== null && root.player.lightMode
                width: column.width
                icon: lightMode.on ? "flash_on" : "flash_off"
                selected: lightMode.on
                title: qsTr("tv_settings_light_mode") + "  ·  "
                       + qsTr(lightMode.on ? "tv_settings_light_mode_on" : "tv_settings_light_mode_off")
                KeyNavigation.up: language
                KeyNavigation.down: analytics
                onActivated: root.player.toggleLightMode()
            }
            TvSettingsRow {
                id: analytics
                objectName: "tv_set_analytics"
                readonly property bool on: root.settings.consent !== null && root.settings.consent.consent
                width: column.width
                icon: "insights"
                selected: analytics.on
                title: qsTr("analytics_consent_title") + "  ·  " + qsTr(analytics.on ? "tv_on" : "tv_off")
                KeyNavigation.up: lightMode
                KeyNavigation.down: logout
                onActivated: root.settings.consent.setAnalyticsConsent(!analytics.on)
            }
            TvSettingsRow {
                id: logout
                objectName: "tv_set_logout"
                width: column.width
                icon: root.signedIn ? "logout" : "login"
                title: qsTr(root.signedIn ? "tv_settings_logout" : "button_sign_in_or_register")
                KeyNavigation.up: analytics
                onActivated: root.signedIn ? root.settings.confirmSignOut() : root.settings.openSignIn()
            }
        }
    }
}
