/*
 * Wires the settings feature to the service registry. The first step registers factories for the
 * player settings and theme services, each of which resolves what it needs when it runs. A second
 * step packs registry services into the callbacks a settings page calls, holding the guest data,
 * translations, router, dialogs, toasts and remote config weakly, so that a page does not keep
 * them alive and a vanished one turns its callback into a no-op or a fallback. Binding the two TV
 * routes builds those dependencies anew for each controller made. The registry itself is captured
 * by reference and must outlive every factory and page.
 */
#include "app/identity/settings/SettingsRegistrations.h"

#include "app/boxstore/storage/GuestDataService.h"
#include "app/core/AppVersion.h"
#include "app/core/FeatureFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/dialogs/DialogFlows.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/theme/Palettes.h"
#include "app/identity/IdentityRegistrations.h"
#include "app/identity/screens/CodeFlowControllers.h"
#include "app/identity/settings/SettingsScreens.h"
#include "app/identity/settings/ThemeController.h"

namespace brevlin {

namespace {
// Builds the resource address of a QML page from its bare file name: "TvSettingsPage" becomes
// "qrc:/qt/qml/Brevlin/Identity/qml/TvSettingsPage.qml". The name is read as Latin-1, so keep it
// plain ASCII and leave out the extension.
QUrl settingsScreen(const char *name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/%1.qml").arg(QLatin1String(name)));
}
}  // namespace

void registerSettingsServices(ServiceLocator &r) {
    // The store needs both preference stores and the logger, but only when this factory runs, so
    // they may be registered after this call. The four use cases below resolve this same store
    // type.
    r.registerLazy<PlayerSettingsStore>([&r] {
        return std::make_shared<PlayerSettingsStore>(r.resolve<PreferenceStore<PlayerSettings>>(),
                                                     r.resolve<PreferenceStore<TrackChoice>>(), r.resolve<AppLogger>());
    });
    r.registerLazy<LoadPlayerSettings>(
        [&r] { return std::make_shared<LoadPlayerSettings>(r.resolve<PlayerSettingsStore>(), r.resolve<AppLogger>()); });
    r.registerLazy<SavePlayerSettings>(
        [&r] { return std::make_shared<SavePlayerSettings>(r.resolve<PlayerSettingsStore>(), r.resolve<AppLogger>()); });
    r.registerLazy<LoadTrackChoice>(
        [&r] { return std::make_shared<LoadTrackChoice>(r.resolve<PlayerSettingsStore>(), r.resolve<AppLogger>()); });
    r.registerLazy<SaveTrackChoice>(
        [&r] { return std::make_shared<SaveTrackChoice>(r.resolve<PlayerSettingsStore>(), r.resolve<AppLogger>()); });
    // Built from the load and save use cases rather than the store, so the controller reaches the
    // stored settings only through them.
    r.registerLazy<PlayerSettingsController>([&r] {
        return std::make_shared<PlayerSettingsController>(r.resolve<LoadPlayerSettings>(), r.resolve<SavePlayerSettings>());
    });
    // The constructor of ThemeController starts reading the stored choice, so resolving this
    // service is what triggers the read.
    r.registerLazy<ThemeController>([&r] { return std::make_shared<ThemeController>(r.resolve<ThemePrefsStore>()); });
}

// Services resolved without an isRegistered check (user, account, logger, guest data, router) must
// be registered before this is called. The others are optional, and their entries fall back when
// they are absent.
SettingsPageDeps settingsPageDeps(ServiceLocator &r, QObject *supportInbox) {
    SettingsPageDeps d;
    d.settings = {r.resolve<GetCurrentUser>(), r.resolve<LoadActiveAccount>(), r.resolve<AppLogger>()};
    // The page reads this flag when it is made. A missing service or a result without a value
    // counts as "not a guest".
    std::weak_ptr<GuestDataService> guests = r.resolve<GuestDataService>();
    d.guest = [guests] {
        auto g = guests.lock();
        return g && g->isGuestModeActive().value_or(false);
    };
    d.supportEnabled = [] { return featureFlags().supportEnabled; };
    // Without registered translations the weak pointer starts out empty, so locale() gives
    // kFallbackLocale and changeLocale does nothing, the same as after the service has gone.
    std::weak_ptr<Translations> texts =
        r.isRegistered<Translations>() ? r.resolve<Translations>() : std::shared_ptr<Translations>();
    d.locale = [texts] {
        auto t = texts.lock();
        return t ? t->locale() : kFallbackLocale;
    };
    d.changeLocale = [texts](QString locale) {
        if (auto t = texts.lock()) t->changeLocale(locale);
    };
    // Weak, so a page's callbacks cannot prolong the router's life; navigation after the router is
    // gone is dropped.
    std::weak_ptr<AppRouter> router = r.resolve<AppRouter>();
    d.push = [router](QString name) {
        if (auto rt = router.lock()) rt->pushNamed(name);
    };
    d.replaceAll = [router](QString name) {
        if (auto rt = router.lock()) rt->replaceAll(name);
    };
    // QPointer becomes null by itself when the presenter is destroyed. The shared pointer from
    // resolve is let go at once, so this callback set does not own the presenter.
    QPointer<DialogPresenter> dialogs = r.isRegistered<DialogPresenter>() ? r.resolve<DialogPresenter>().get() : nullptr;
    // This lambda is a coroutine, and its captures live in the closure, not in the coroutine
    // frame. `dialogs` is therefore read only before the first suspension; code added after the
    // co_await must use locals instead.
    d.signInRequired = [dialogs]() -> QCoro::Task<bool> {
        if (!dialogs) co_return false;
        std::vector<DialogAction> actions{{keyText(QStringLiteral("button_cancel")), false, false},
                                          {keyText(QStringLiteral("button_sign_in_or_register")), true, true}};
        const auto answer = co_await dialogs->showModal(
            ModalRequest::alert(keyText(QStringLiteral("guest_sign_in_required_title")),
                                keyText(QStringLiteral("guest_sign_in_required_desc")), std::move(actions)));
        // A dialog closed without an answer counts as a no, just like Cancel, so only an explicit
        // true leads to sign-in.
        co_return answer && answer->toBool();
    };
    d.confirmLogout = [dialogs]() -> QCoro::Task<bool> {
        // The task is kept in a local, which lives in the coroutine frame while it is awaited.
        auto confirmed = confirmLogout(dialogs, {});
        co_return co_await confirmed;
    };
    // Captures the registry itself instead of a weak service, so this callback is valid only as
    // long as the registry is.
    d.signOut = [&r] { signOutFromSettings(r); };
    d.confirmConsentOff = [dialogs] { return confirmAnalyticsOff(dialogs); };
    QPointer<ToastHost> toasts = r.isRegistered<ToastHost>() ? r.resolve<ToastHost>().get() : nullptr;
    d.openLink = [toasts](QString link) { openLinkOrToast(toasts, std::move(link), [] { return true; }); };
    d.showError = [toasts](QString key) {
        if (!toasts) return;
        Toast toast;
        toast.message = keyText(key);
        toast.background = StatusPalette::defaults().error;
        toasts->showToast(std::move(toast));
    };
    std::weak_ptr<AppConfigController> config =
        r.isRegistered<AppConfigController>() ? r.resolve<AppConfigController>() : std::shared_ptr<AppConfigController>();
    // An empty default is passed on purpose: a key that yields nothing and a key set to empty text
    // both end at the caller's fallback. The temporary from toUtf8() lives until the end of the
    // full expression, so the raw pointer stays valid for the whole call.
    d.remoteText = [config](QString key, QString fallback) {
        auto c = config.lock();
        if (!c) return fallback;
        const QString value = readTextSetting(c->state().envelope.config, key.toUtf8().constData(), QString());
        return value.isEmpty() ? fallback : value;
    };
    d.appName = FlavorConfig::instance().appName();
    d.versionLabel = [] { return appVersionLabel(); };
    // These three are shared pointers, so the page's dependencies keep the controllers alive. An
    // unregistered one stays null, and the page then hands a null pointer to QML; a null player
    // means no light-mode row.
    if (r.isRegistered<AnalyticsConsentController>()) d.consent = r.resolve<AnalyticsConsentController>();
    if (r.isRegistered<CacheSettingsController>()) d.cache = r.resolve<CacheSettingsController>();
    if (r.isRegistered<PlayerSettingsController>()) d.player = r.resolve<PlayerSettingsController>();
    d.changePassword = [&r] { return makeChangePasswordController(r); };
    d.supportInbox = supportInbox;
    return d;
}

// `supportInbox` may be an empty function; the pages then get a null inbox. It is called when a
// controller is made, not at binding time, so the inbox may come into being later.
void bindSettingsScreens(AppRouter &router, ServiceLocator &r, std::function<QObject *()> supportInbox) {
    // The router stores these factories, so a shared pointer captured here would make it own
    // itself and it would not be freed. weak_from_this() needs the router to be held by a
    // shared_ptr already; otherwise lock() gives null.
    std::weak_ptr<AppRouter> weak = router.weak_from_this();
    router.bindScreen(routes::tvSettings, {settingsScreen("TvSettingsPage"), [&r, weak, supportInbox] {
                                               SettingsPageDeps deps = settingsPageDeps(r, supportInbox ? supportInbox() : nullptr);
                                               // The remote control asks inside its own focus graph.
                                               QPointer<DialogPresenter> dialogs =
                                                   r.isRegistered<DialogPresenter>() ? r.resolve<DialogPresenter>().get() : nullptr;
                                               // Must come after settingsPageDeps, which has filled
                                               // in the ordinary dialog, and before the
                                               // dependencies are moved into the controller. This
                                               // lambda is not a coroutine: the pointer is copied
                                               // into confirmLogoutOnTv's own parameter and so
                                               // outlives the closure.
                                               deps.confirmLogout = [dialogs] { return confirmLogoutOnTv(dialogs); };
                                               return std::make_shared<SettingsRouteController>(r.resolve<AppLogger>(),
                                                                                                weak.lock(), std::move(deps));
                                           }});
    // Uses the dependencies unchanged, so this route keeps the ordinary logout question.
    router.bindScreen(routes::tvLanguage, {settingsScreen("TvLanguagePage"), [&r, weak, supportInbox] {
                                               return std::make_shared<SettingsRouteController>(
                                                   r.resolve<AppLogger>(), weak.lock(),
                                                   settingsPageDeps(r, supportInbox ? supportInbox() : nullptr));
                                           }});
}

}  // namespace brevlin
