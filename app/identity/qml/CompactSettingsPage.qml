import QtQuick
import QtQuick.Controls as QQC
import Brevlin.Frame
import Brevlin.Identity

// The settings tab of the compact shell: the account header, then a list of entries.
Item {
    id: root
    required property SettingsPage settings
    readonly property bool signedIn: !root.settings.guest

    objectName: "compactSettingsPage"

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: list.implicitHeight + 24
        clip: true
        Column {
            id: list
            width: scroller.width
            PlainText {
                x: 16
                topPadding: 16
                bottomPadding: 8
                text: qsTr("nav_settings")
                font.pixelSize: 22
                font.weight: 700
                color: Theme.app.textPrimary
            }
            SettingsAccountHeader { width: list.width; settings: root.settings }
            Rectangle { x: 16; width: list.width - 32; height: 1; color: Theme.app.border }
            SettingsListEntry {
                objectName: "accountsEntry"
                width: list.width; divider: true; icon: "account_circle"; trailingIcon: "chevron_right"
                title: qsTr("settings_account_management_title"); subtitle: qsTr("settings_account_management_subtitle")
                onActivated: root.settings.openAccountManagement()
            }
            SettingsListEntry {
                objectName: "categoriesEntry"
                width: list.width; divider: true; icon: "category"; trailingIcon: "chevron_right"
                title: qsTr("category_visibility_manage"); subtitle: qsTr("category_visibility_subtitle")
                onActivated: root.settings.openCategories()
            }
            SettingsListEntry {
                objectName: "passwordEntry"
                visible: root.signedIn; width: list.width; divider: true; icon: "lock"; trailingIcon: "chevron_right"
                title: qsTr("settings_password_title"); subtitle: qsTr("settings_password_subtitle")
                onActivated: root.settings.openChangePassword()
            }
            SettingsListEntry {
                objectName: "favoritesEntry"
                width: list.width; divider: true; icon: "favorite_border"; trailingIcon: "chevron_right"
                title: qsTr("settings_favorites_title"); subtitle: qsTr("settings_favorites_subtitle")
                onActivated: root.settings.openFavorites()
            }
            SettingsListEntry {
                objectName: "tvApprovalEntry"
                visible: root.signedIn; width: list.width; divider: true; icon: "tv"; trailingIcon: "chevron_right"
                title: qsTr("tv_login_approve_title"); subtitle: qsTr("tv_login_approve_settings_subtitle")
                onActivated: root.settings.openTvApproval()
            }
            SettingsListEntry {
                objectName: "languageEntry"
                width: list.width; divider: true; icon: "language"; trailingIcon: "chevron_right"
                title: qsTr("settings_language"); subtitle: root.settings.currentLanguageName
                onActivated: sheet.open()
            }
            AnalyticsConsentTile {
                width: list.width; divider: true; controller: root.settings.consent; longSubtitle: false; confirmOff: true
                onOffRequested: root.settings.confirmConsentOff()
            }
            ImageCacheTile { width: list.width; divider: true; controller: root.settings.cache }
            SettingsListEntry {
                objectName: "privacyEntry"
                width: list.width; divider: true; icon: "privacy_tip"; trailingIcon: "open_in_new"
                title: qsTr("settings_privacy_policy")
                onActivated: root.settings.openPrivacy()
            }
            SettingsListEntry {
                objectName: "termsEntry"
                width: list.width; divider: true; icon: "description"; trailingIcon: "open_in_new"
                title: qsTr("settings_terms_of_use")
                onActivated: root.settings.openTerms()
            }
            SettingsListEntry {
                objectName: "supportEntry"
                visible: root.settings.supportShown; width: list.width; divider: true; icon: "support_agent"; trailingIcon: "chevron_right"
                title: qsTr("support_title"); subtitle: qsTr("support_settings_subtitle")
                badge: root.settings.unreadSupport
                onActivated: root.settings.openSupport()
            }
            SettingsListEntry {
                objectName: root.signedIn ? "signOutEntry" : "signInEntry"
                width: list.width
                icon: root.signedIn ? "logout" : "login"
                tone: root.signedIn ? Theme.scheme.error : Theme.app.accent
                title: qsTr(root.signedIn ? "dialog_logout_title" : "button_sign_in_or_register")
                onActivated: root.signedIn ? root.settings.confirmSignOut() : root.settings.openSignIn()
            }
            Rectangle {
                objectName: "compactDangerZone"
                visible: root.signedIn
                x: 16
                width: list.width - 32
                height: root.signedIn ? dangerColumn.implicitHeight + 16 : 0
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Theme.scheme.error
                Column {
                    id: dangerColumn
                    y: 8
                    width: parent.width
                    PlainText { x: 16; text: qsTr("settings_danger_zone_title"); font.weight: 700; color: Theme.scheme.error }
                    SettingsListEntry {
                        objectName: "deleteAccountEntry"
                        width: parent.width; icon: "delete_forever"; trailingIcon: "chevron_right"
                        tone: Theme.scheme.error
                        title: qsTr("settings_delete_account_title"); subtitle: qsTr("settings_delete_account_subtitle")
                        onActivated: root.settings.openDeleteAccount()
                    }
                }
            }
        }
    }
    LanguagePickerSheet {
        id: sheet
        parent: root
        settings: root.settings
    }
}
