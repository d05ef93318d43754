#pragma once
// What the settings surfaces (the desktop page, the compact list, the TV page) bind to: the
// page's DesktopSettingsController, its own consent and image-cache controllers, the home
// content's refresh state, the support inbox's unread flag, and the actions of every entry.
// Everything outside identity arrives as a callback from the composition root, so the page
// knows neither the home screen nor the router's other pages.
//
// Made with the settings tab (or route) and closed with it; closing closes the controllers it
// made. The guest flag and the visible sections are read when the page is made. UI thread only.

#include "app/frame/analytics/AnalyticsConsentController.h"
#include "app/frame/artwork/CacheSettingsController.h"
#include "app/identity/screens/ChangePasswordForm.h"
#include "app/identity/settings/DesktopSettingsController.h"
#include "app/identity/settings/PlayerSettingsUseCases.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

struct SettingsPageDeps {
    DesktopSettingsController::Deps settings;
    std::function<bool()> guest;           // isGuestModeActive
    std::function<bool()> supportEnabled;  // the remote flag "support_enabled"
    std::function<QString()> locale;       // the current app locale
    std::function<void(QString)> changeLocale;
    std::function<void(QString)> push;        // a route by name
    std::function<void(QString)> replaceAll;  // the whole stack becomes the route
    // The guest dialog of signed-in actions; resolves true when the user chose to sign in.
    std::function<QCoro::Task<bool>()> signInRequired;
    // The logout confirmation; true when confirmed.
    std::function<QCoro::Task<bool>()> confirmLogout;
    std::function<void()> signOut;  // starts the sign-out, owned until it ends
    // The question before consent goes off in the compact list; true when confirmed.
    std::function<QCoro::Task<bool>()> confirmConsentOff;
    std::function<void(QString)> openLink;  // opens or reports the failure
    std::function<void(QString)> showError;  // a message key as an error toast
    std::function<QString(QString, QString)> remoteText;  // remoteConfigText
    QString appName;
    std::function<QString()> versionLabel;
    std::shared_ptr<AnalyticsConsentController> consent;
    std::shared_ptr<CacheSettingsController> cache;
    std::shared_ptr<PlayerSettingsController> player;  // none: no light-mode row
    // A new change-password flow for the inline password block; none: no block.
    std::function<std::shared_ptr<ChangePasswordController>()> changePassword;
    QObject *supportInbox = nullptr;  // with a bool property "hasUnread" and signal stateChanged()
};

// The home content's side of the sources card and the refresh rows.
struct SettingsHomeHooks {
    std::function<bool()> loaded;      // HomeLoaded
    std::function<bool()> refreshing;  // HomeLoaded with its refreshing flag
    std::function<void()> refresh;
    std::function<void()> openFavorites;  // refreshIfStale, then "favorites" with the catalogue
};

class SettingsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen or the route table")
    Q_PROPERTY(bool guest READ guest CONSTANT)
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(int section READ section NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY stateChanged)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY stateChanged)
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY stateChanged)
    Q_PROPERTY(QString sourceServerUrl READ sourceServerUrl NOTIFY stateChanged)
    // {"key", "args"}: the source's server-information line; empty without a source.
    Q_PROPERTY(QVariantMap sourceInfoLine READ sourceInfoLine NOTIFY stateChanged)
    Q_PROPERTY(bool homeLoaded READ homeLoaded NOTIFY homeChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY homeChanged)
    Q_PROPERTY(bool hasRefresh READ hasRefresh NOTIFY homeChanged)
    Q_PROPERTY(bool unreadSupport READ unreadSupport NOTIFY unreadChanged)
    Q_PROPERTY(bool supportShown READ supportShown CONSTANT)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY localeChanged)
    Q_PROPERTY(QString currentLanguageName READ currentLanguageName NOTIFY localeChanged)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    Q_PROPERTY(brevlin::AnalyticsConsentController *consent READ consent CONSTANT)
    Q_PROPERTY(brevlin::CacheSettingsController *cache READ cache CONSTANT)
    Q_PROPERTY(brevlin::PlayerSettingsController *player READ player CONSTANT)
    // The inline password block; none for a guest. Made when first asked for, so the surfaces
    // that open the "change-password" route instead read no user for it.
    Q_PROPERTY(brevlin::ChangePasswordForm *password READ password CONSTANT)
public:
    static inline const QString kPrivacyPath = QStringLiteral("https://brevlin.app/legal/privacy-policy");
    static inline const QString kTermsPath = QStringLiteral("https://brevlin.app/legal/terms");

    SettingsPage(SettingsPageDeps deps, QObject *parent = nullptr);
    ~SettingsPage() override;

    // Binds the home content; without it the refresh and favourites entries do nothing.
    void setHome(SettingsHomeHooks hooks);
    // The home content's state moved.
    void homeStateChanged() { emit homeChanged(); }

    DesktopSettingsController &controller() { return *m_controller; }
    bool guest() const { return m_guest; }
    QVariantList sections() const;
    int section() const { return int(m_controller->state().section); }
    bool loading() const { return m_controller->state().loading; }
    bool hasUser() const { return m_controller->state().user.has_value(); }
    QString displayName() const;
    QString email() const;
    QString photoUrl() const;
    bool hasSource() const { return m_controller->state().source.has_value(); }
    QString sourceName() const;
    QString sourceServerUrl() const;
    QVariantMap sourceInfoLine() const;
    bool homeLoaded() const { return m_home.loaded && m_home.loaded(); }
    bool refreshing() const { return m_home.refreshing && m_home.refreshing(); }
    bool hasRefresh() const { return bool(m_home.refresh); }
    bool unreadSupport() const;
    bool supportShown() const { return m_supportShown; }
    QVariantList languages() const;
    QString currentLanguageName() const;
    QString appName() const { return m_deps.appName; }
    QString versionLabel() const { return m_deps.versionLabel ? m_deps.versionLabel() : QString(); }
    AnalyticsConsentController *consent() const { return m_deps.consent.get(); }
    CacheSettingsController *cache() const { return m_deps.cache.get(); }
    PlayerSettingsController *player() const { return m_deps.player.get(); }
    ChangePasswordForm *password();
    QString privacyUrl() const;
    QString termsUrl() const;

    Q_INVOKABLE void selectSection(int section);
    Q_INVOKABLE void confirmSignOut();
    Q_INVOKABLE void openSignIn();
    Q_INVOKABLE void openAccountManagement();
    Q_INVOKABLE void openCategories();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openFavorites();
    Q_INVOKABLE void openChangePassword() { guarded(QStringLiteral("change-password")); }
    Q_INVOKABLE void openTvApproval() { guarded(QStringLiteral("approve-tv-login")); }
    Q_INVOKABLE void openDeleteAccount() { guarded(QStringLiteral("delete-account")); }
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openTvLanguage();
    Q_INVOKABLE void changeLocale(const QString &locale);
    // Asks, then switches analytics consent off on a yes.
    Q_INVOKABLE void confirmConsentOff() { doConfirmConsentOff(); }
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void openTerms();
    void close();

signals:
    void stateChanged();
    void homeChanged();
    void unreadChanged();
    void localeChanged();

private:
    // requireSignedIn, then the route.
    void guarded(QString route);
    QCoro::Task<void> doGuarded(QString route);
    QCoro::Task<void> doConfirmSignOut();
    QCoro::Task<void> doConfirmConsentOff();

    SettingsPageDeps m_deps;
    SettingsHomeHooks m_home;
    DesktopSettingsController *m_controller;
    bool m_guest = false;
    bool m_supportShown = false;
    std::vector<DesktopSettingsSection> m_sections;
    ChangePasswordForm *m_password = nullptr;
    bool m_closed = false;
};

}  // namespace brevlin
