/*
 * Gives the settings screen its data and carries out its actions through hooks in m_deps and
 * m_home; an action whose hook is missing does nothing. User and source texts are read from the
 * controller's state on demand, so they stay empty until its load ends. Actions that ask first are
 * coroutines: they copy the hook, await the answer and go on if the page still exists and the user
 * agreed. close() shuts the controller, the consent and cache parts and the password form.
 */
#include "app/identity/settings/SettingsPage.h"

#include "app/identity/settings/LanguageChoice.h"
#include "app/library/accounts/AccountInfoLines.h"

#include <QPointer>
#include <QMetaMethod>
#include <QVariantMap>

namespace brevlin {

SettingsPage::SettingsPage(SettingsPageDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)),
      m_controller(new DesktopSettingsController(m_deps.settings, this)) {
    // Guest mode and the support flag are read once here; a missing hook counts as false.
    m_guest = m_deps.guest && m_deps.guest();
    const bool support = m_deps.supportEnabled && m_deps.supportEnabled();
    m_supportShown = support && !m_guest;
    m_sections = visibleSettingsSections(m_guest, support);
    connect(m_controller, &DesktopSettingsController::stateChanged, this, &SettingsPage::stateChanged);
    if (m_deps.supportInbox) {
        // The signal is looked up by name at run time; without a match the index is -1 and inbox
        // changes are not passed on.
        const int signal = m_deps.supportInbox->metaObject()->indexOfSignal("stateChanged()");
        if (signal >= 0)
            connect(m_deps.supportInbox, m_deps.supportInbox->metaObject()->method(signal), this,
                    metaObject()->method(metaObject()->indexOfSignal("unreadChanged()")));
    }
    if (m_deps.consent) m_deps.consent->loadAnalyticsConsent();
    if (m_deps.cache)
        connect(m_deps.cache.get(), &CacheSettingsController::clearFailed, this, [this](const QString &key) {
            // The connection ends with the page; m_closed covers the time between close() and
            // deletion.
            if (!m_closed && m_deps.showError) m_deps.showError(key);
        });
}

// Children are deleted after this body, in QObject's destructor, so close() can still reach the
// controller and the form.
SettingsPage::~SettingsPage() { close(); }

void SettingsPage::close() {
    // The destructor closes again a page that was closed before; the second call stops here.
    if (m_closed) return;
    m_closed = true;
    m_controller->close();
    if (m_deps.consent) m_deps.consent->close();
    if (m_deps.cache) m_deps.cache->close();
    if (m_password) m_password->close();
}

ChangePasswordForm *SettingsPage::password() {
    // Made on first use. A guest gets null, a closed page gets the form if it already exists, and
    // a factory that returned null is asked again next time.
    if (!m_password && !m_guest && !m_closed && m_deps.changePassword)
        if (auto flow = m_deps.changePassword()) {
            m_password = new ChangePasswordForm(flow, this);
            flow->loadUser();
        }
    return m_password;
}

void SettingsPage::setHome(SettingsHomeHooks hooks) {
    m_home = std::move(hooks);
    emit homeChanged();
}

QVariantList SettingsPage::sections() const {
    QVariantList out;
    for (DesktopSettingsSection s : m_sections)
        out.append(QVariantMap{{QStringLiteral("section"), int(s)},
                               {QStringLiteral("labelKey"), settingsSectionLabelKey(s)},
                               {QStringLiteral("support"), s == DesktopSettingsSection::support}});
    return out;
}

QString SettingsPage::displayName() const {
    const auto &user = m_controller->state().user;
    // Two levels can be empty, no user or a user without a name; both give an empty string.
    return user && user->displayName ? *user->displayName : QString();
}

QString SettingsPage::email() const {
    const auto &user = m_controller->state().user;
    return user ? user->email : QString();
}

QString SettingsPage::photoUrl() const {
    const auto &user = m_controller->state().user;
    return user && user->photoUrl ? *user->photoUrl : QString();
}

QString SettingsPage::sourceName() const {
    const auto &source = m_controller->state().source;
    return source ? source->name : QString();
}

QString SettingsPage::sourceServerUrl() const {
    const auto &source = m_controller->state().source;
    return source ? source->credentials.serverUrl : QString();
}

QVariantMap SettingsPage::sourceInfoLine() const {
    const auto &source = m_controller->state().source;
    // With no source the map has neither key nor args.
    if (!source) return {};
    const AccountInfoLine line = accountInfoLine(source->credentials);
    return {{QStringLiteral("key"), line.key}, {QStringLiteral("args"), line.args}};
}

bool SettingsPage::unreadSupport() const {
    // property() gives an invalid value for an unknown name, which toBool turns into false.
    return m_deps.supportInbox && m_deps.supportInbox->property("hasUnread").toBool();
}

QVariantList SettingsPage::languages() const {
    // Matching is by language, so en_GB selects the English entry; a locale in none of the listed
    // languages selects no entry, though currentLanguageName then falls back.
    const QString locale = m_deps.locale ? m_deps.locale() : kFallbackLocale;
    QVariantList out;
    for (const LanguageOption &option : languageTable())
        out.append(QVariantMap{{QStringLiteral("locale"), option.locale},
                               {QStringLiteral("nativeName"), option.nativeName},
                               {QStringLiteral("labelKey"), option.labelKey},
                               {QStringLiteral("code"), preferredLanguageCode(option.locale)},
                               {QStringLiteral("selected"), sameLanguage(option.locale, locale)}});
    return out;
}

QString SettingsPage::currentLanguageName() const {
    return currentLanguageOption(m_deps.locale ? m_deps.locale() : kFallbackLocale).nativeName;
}

QString SettingsPage::privacyUrl() const {
    return m_deps.remoteText ? m_deps.remoteText(QStringLiteral("privacy_url"), kPrivacyPath) : kPrivacyPath;
}

QString SettingsPage::termsUrl() const {
    return m_deps.remoteText ? m_deps.remoteText(QStringLiteral("terms_url"), kTermsPath) : kTermsPath;
}

void SettingsPage::selectSection(int section) {
    // The number is cast to the enum below, so it must lie in its range; about has to remain the
    // last section.
    if (section < 0 || section > int(DesktopSettingsSection::about)) return;
    m_controller->selectSection(DesktopSettingsSection(section));
}

void SettingsPage::confirmSignOut() { doConfirmSignOut(); }

QCoro::Task<void> SettingsPage::doConfirmSignOut() {
    if (!m_deps.confirmLogout) co_return;
    QPointer self(this);
    // Copied into the coroutine, since m_deps goes with the page if that is deleted while the
    // dialog is open.
    auto confirm = m_deps.confirmLogout;
    const bool confirmed = co_await confirm();
    // self comes first, because m_closed is itself a member of the page.
    if (!self || !confirmed || m_closed) co_return;
    // The sign-out belongs to its owner, not to this page, which the new stack removes.
    if (m_deps.signOut) m_deps.signOut();
    if (m_deps.replaceAll) m_deps.replaceAll(QStringLiteral("login"));
}

QCoro::Task<void> SettingsPage::doConfirmConsentOff() {
    // Consent is withdrawn after a yes to the question; a no, or a page closed meanwhile, leaves
    // it as it was.
    if (!m_deps.confirmConsentOff || !m_deps.consent) co_return;
    QPointer self(this);
    auto ask = m_deps.confirmConsentOff;
    auto consent = m_deps.consent;
    const bool confirmed = co_await ask();
    if (!self || !confirmed || m_closed) co_return;
    consent->setAnalyticsConsent(false);
}

void SettingsPage::openSignIn() {
    if (m_deps.replaceAll) m_deps.replaceAll(QStringLiteral("login"));
}

void SettingsPage::openAccountManagement() {
    if (m_deps.push) m_deps.push(QStringLiteral("account-management"));
}

void SettingsPage::openCategories() {
    if (m_deps.push) m_deps.push(QStringLiteral("category-visibility"));
}

void SettingsPage::refresh() {
    // A second request during a refresh is dropped, not queued.
    if (refreshing() || !m_home.refresh) return;
    m_home.refresh();
}

void SettingsPage::openFavorites() {
    if (homeLoaded() && m_home.openFavorites) m_home.openFavorites();
}

void SettingsPage::openSupport() { guarded(QStringLiteral("support")); }

void SettingsPage::openTvLanguage() {
    if (m_deps.push) m_deps.push(QStringLiteral("tv-language"));
}

void SettingsPage::changeLocale(const QString &locale) {
    if (!m_deps.changeLocale) return;
    m_deps.changeLocale(locale);
    // Sent after the hook returns, because languages() and currentLanguageName() read the locale
    // anew at each call.
    emit localeChanged();
}

void SettingsPage::openPrivacy() {
    if (m_deps.openLink) m_deps.openLink(privacyUrl());
}

void SettingsPage::openTerms() {
    if (m_deps.openLink) m_deps.openLink(termsUrl());
}

void SettingsPage::guarded(QString route) {
    // A signed-in user goes straight to the route; a guest who agrees to sign in lands on the
    // login screen and has to choose the action again.
    if (!m_guest) {
        if (m_deps.push) m_deps.push(route);
        return;
    }
    doGuarded(std::move(route));
}

QCoro::Task<void> SettingsPage::doGuarded(QString) {
    // A guest gets the sign-in dialog instead; the action itself is dropped.
    if (!m_deps.signInRequired) co_return;
    QPointer self(this);
    auto ask = m_deps.signInRequired;
    const bool signIn = co_await ask();
    if (!self || !signIn) co_return;
    if (m_deps.replaceAll) m_deps.replaceAll(QStringLiteral("login"));
}

}  // namespace brevlin
