import QtQuick
import QtQuick.Controls as QQC
import Brevlin.Frame
import Brevlin.Identity

// The settings tab of the desktop shell: titled cards, one per visible section. From 900 pixels
// a side navigation picks the card shown; narrower, every card shows, one under another.
Item {
    id: root
    required property SettingsPage settings
    readonly property bool wide: root.width >= 900
    readonly property int contentWidth: Math.min(root.width - 48, 972)

    objectName: "desktopSettingsPage"

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        QQC.ScrollBar.vertical: QQC.ScrollBar {}

        Row {
            id: body
            x: (scroller.width - root.contentWidth) / 2
            y: 32
            spacing: 28
            Column {
                id: nav
                objectName: "settingsNav"
                visible: root.wide
                width: root.wide ? 220 : 0
                spacing: 4
                Repeater {
                    model: root.settings.sections
                    SettingsNavItem {
                        required property var modelData
                        objectName: "navItem_" + modelData.section
                        width: nav.width
                        label: qsTr(modelData.labelKey)
                        selected: root.settings.section === modelData.section
                        unread: modelData.support && root.settings.unreadSupport
                        onActivated: root.settings.selectSection(modelData.section)
                    }
                }
            }
            Column {
                id: cards
                width: root.contentWidth - (root.wide ? nav.width + body.spacing : 0)
                spacing: 20
                Repeater {
                    model: root.settings.sections
                    Loader {
                        required property var modelData
                        width: cards.width
                        active: !root.wide || root.settings.section === modelData.section
                        visible: active
                        sourceComponent: [accountCard, sourcesCard, categoriesCard, appearanceCard, supportCard,
                                          aboutCard][modelData.section]
                    }
                }
            }
        }
    }
    WheelScroller { flickable: scroller }

    Component {
        id: accountCard
        SettingsSectionCard {
            objectName: "accountCard"
            title: qsTr("desktop_settings_section_account")
            SettingsProfilePanel {
                width: parent.width
                settings: root.settings
            }
            Item { width: 1; height: 12 }
            SettingsActionButton {
                objectName: root.settings.guest ? "signInButton" : "signOutButton"
                icon: root.settings.guest ? "login" : "logout"
                label: qsTr(root.settings.guest ? "button_sign_in_or_register" : "desktop_settings_sign_out")
                primary: root.settings.guest
                onActivated: root.settings.guest ? root.settings.openSignIn() : root.settings.confirmSignOut()
            }
            Column {
                visible: !root.settings.guest
                width: parent.width
                spacing: 16
                topPadding: 20
                Rectangle {
                    objectName: "dangerZone"
                    width: parent.width
                    height: danger.implicitHeight + 32
                    radius: 8
                    color: Theme.alpha(Theme.scheme.error, 0.06)
                    border.width: 1
                    border.color: Theme.scheme.error
                    Column {
                        id: danger
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 8
                        PlainText {
                            text: qsTr("settings_danger_zone_title")
                            font.weight: 700
                            color: Theme.scheme.error
                        }
                        PlainText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("settings_delete_account_subtitle")
                            color: Theme.app.textSecondary
                        }
                        SettingsActionButton {
                            objectName: "deleteAccountButton"
                            danger: true
                            icon: "delete_forever"
                            label: qsTr("settings_delete_account_title")
                            onActivated: root.settings.openDeleteAccount()
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.app.border }
                SettingsPasswordSection {
                    width: parent.width
                    visible: section !== null
                    section: root.settings.password
                }
                SettingsActionButton {
                    objectName: "approveTvButton"
                    icon: "tv"
                    label: qsTr("tv_login_approve_title")
                    onActivated: root.settings.openTvApproval()
                }
            }
        }
    }
    Component {
        id: sourcesCard
        SettingsSectionCard {
            objectName: "sourcesCard"
            title: qsTr("desktop_settings_section_sources")
            InfoRow {
                width: parent.width
                label: qsTr("desktop_settings_active_source")
                value: root.settings.hasSource ? root.settings.sourceName : qsTr("desktop_settings_no_source")
            }
            InfoRow {
                objectName: "serverUrlRow"
                visible: root.settings.hasSource
                width: parent.width
                label: qsTr("label_server_url")
                value: root.settings.sourceServerUrl
            }
            PlainText {
                objectName: "sourceInfoLine"
                visible: root.settings.hasSource
                text: root.settings.hasSource
                      ? Texts.fill(qsTr(root.settings.sourceInfoLine.key), root.settings.sourceInfoLine.args) : ""
                color: Theme.app.textMuted
                bottomPadding: 8
            }
            Flow {
                width: parent.width
                spacing: 10
                SettingsActionButton {
                    icon: "dns"
                    primary: true
                    label: qsTr("desktop_settings_sources")
                    onActivated: root.settings.openAccountManagement()
                }
                SettingsActionButton {
                    objectName: "refreshButton"
                    icon: "refresh"
                    label: qsTr("desktop_settings_refresh")
                    busy: root.settings.refreshing
                    onActivated: root.settings.refresh()
                }
                SettingsActionButton {
                    icon: "favorite_border"
                    label: qsTr("settings_favorites_title")
                    onActivated: root.settings.openFavorites()
                }
            }
        }
    }
    Component {
        id: categoriesCard
        SettingsSectionCard {
            objectName: "categoriesCard"
            title: qsTr("desktop_settings_section_categories")
            PlainText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("category_visibility_subtitle")
                color: Theme.app.textSecondary
                bottomPadding: 12
            }
            SettingsActionButton {
                icon: "category"
                primary: true
                label: qsTr("category_visibility_manage")
                onActivated: root.settings.openCategories()
            }
        }
    }
    Component {
        id: appearanceCard
        SettingsSectionCard {
            objectName: "appearanceCard"
            title: qsTr("desktop_settings_section_appearance")
            PlainText {
                text: qsTr("desktop_settings_language")
                color: Theme.app.textSecondary
                bottomPadding: 10
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.settings.languages
                    LanguageChip {
                        required property var modelData
                        objectName: "languageChip_" + modelData.code
                        label: modelData.nativeName
                        selected: modelData.selected
                        onActivated: root.settings.changeLocale(modelData.locale)
                    }
                }
            }
        }
    }
    Component {
        id: supportCard
        SettingsSectionCard {
            objectName: "supportCard"
            title: qsTr("support_title")
            PlainText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("support_desktop_blurb")
                color: Theme.app.textSecondary
                bottomPadding: 12
            }
            Row {
                spacing: 10
                SettingsActionButton {
                    objectName: "supportTicketsButton"
                    icon: "support_agent"
                    label: qsTr("support_open_tickets")
                    onActivated: root.settings.openSupport()
                }
                UnreadDot {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.settings.unreadSupport
                }
            }
        }
    }
    Component {
        id: aboutCard
        SettingsSectionCard {
            objectName: "aboutCard"
            title: qsTr("desktop_settings_section_about")
            InfoRow {
                width: parent.width
                label: qsTr("desktop_settings_app")
                value: root.settings.appName
            }
            InfoRow {
                objectName: "versionRow"
                width: parent.width
                label: qsTr("desktop_settings_version")
                value: root.settings.versionLabel
            }
            AnalyticsConsentTile {
                width: parent.width
                controller: root.settings.consent
            }
            ImageCacheTile {
                width: parent.width
                controller: root.settings.cache
            }
            Row {
                spacing: 20
                topPadding: 8
                Repeater {
                    model: [{ key: "settings_privacy_policy", privacy: true }, { key: "settings_terms_of_use", privacy: false }]
                    FocusableTapTarget {
                        required property var modelData
                        implicitWidth: link.implicitWidth
                        implicitHeight: link.implicitHeight + 8
                        onActivated: modelData.privacy ? root.settings.openPrivacy() : root.settings.openTerms()
                        PlainText {
                            id: link
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr(parent.modelData.key)
                            font.underline: true
                            color: Theme.app.accent
                        }
                    }
                }
            }
        }
    }
}
