#include "app/Registrations.h"

#include <set>

#include "app/FrameBackendAccess.h"
#include "app/GuideCatalogOverCache.h"
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/browse/BrowseRegistrations.h"
#include "app/browse/HomeContentController.h"
#include "app/browse/PlayerPanels.h"
#include "app/collections/CollectionRegistrations.h"
#include "app/collections/FavoritesPage.h"
#include "app/collections/remoteplay/RemotePlayRegistrations.h"
#include "app/collections/support/SupportControllers.h"
#include "app/collections/support/SupportRegistrations.h"
#include "app/core/seams/DeviceId.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/BoundedProtectedStorage.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/frame/theme/Theme.h"
#include "app/identity/IdentityRegistrations.h"
#include "app/identity/SettingsStores.h"
#include "app/identity/devices/DeviceRegistrations.h"
#include "app/identity/settings/SettingsRegistrations.h"
#include "app/identity/settings/ThemeController.h"
#include "app/identity/tvapproval/TvApprovalRegistrations.h"
#include "app/library/accounts/AccountRegistrations.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/library/catalog/CatalogRegistrations.h"
#include "app/library/epg/GuideRegistrations.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerRegistrations.h"
#include "app/player/page/PlayerSettingsHolder.h"
#include "platform/backend/BackendSetup.h"
#include "platform/storage/KeychainProtectedStorage.h"

#include <QQmlEngine>

namespace brevlin {

namespace {

// The start-up's guest check over the guest data service's use case.
class GuestSessionOverGuestData final : public GuestSessionCheck {
public:
    explicit GuestSessionOverGuestData(std::shared_ptr<IsGuestSessionActive> useCase) : m_useCase(std::move(useCase)) {}
    QCoro::Task<Result<bool>> call() override { return m_useCase->call(); }

private:
    std::shared_ptr<IsGuestSessionActive> m_useCase;
};

// The shell hears the box storage's notices that protected storage is unavailable.
class BoxStorageNotices final : public StorageNoticeSource {
public:
    explicit BoxStorageNotices(std::shared_ptr<BoxStorageService> storage) : m_storage(std::move(storage)) {}
    Subscription listen(std::function<void(const QString &)> onNotice) override {
        return m_storage->unavailableNotices().listen(
            [onNotice](const SecureStorageFailure &failure) { onNotice(failure.message); });
    }

private:
    std::shared_ptr<BoxStorageService> m_storage;
};

// The sign-up confirmation page of the product site, and the local traces of a user that go when
// the user does: the account cache's owner box and the catalogue boxes.
IdentityOptions identityOptions(ServiceLocator &r) {
    IdentityOptions options;
    // Without a site address the backend's own confirmation target applies.
    const QString site = qEnvironmentVariable("BREVLIN_SITE_URL");
    if (!site.isEmpty()) options.auth.emailRedirect = QUrl(site + QStringLiteral("/auth/confirm"));
    options.migrationInProgress = [&r](bool on) { r.resolve<GuestMigrationSignal>()->set(on); };
    options.localUserData = [&r] {
        auto boxes = r.resolve<BoxStorageService>();
        auto deleteOwner = [&r](QString userId) -> QCoro::Task<void> {
            co_await r.resolve<AccountCacheStore>()->clearOwner(std::move(userId));
        };
        return boxLocalUserData(boxes, deleteOwner, r.resolve<AppLogger>());
    };
    return options;
}

QObject *supportInboxOf(ServiceLocator &r) {
    return r.isRegistered<SupportInboxController>() ? r.resolve<SupportInboxController>().get() : nullptr;
}

// The settings tab of the home screen: a settings page over the home content of that screen.
HomeScreen::SettingsTab settingsTabOf(ServiceLocator &r) {
    HomeScreen::SettingsTab tab;
    tab.wide = QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/DesktopSettingsPage.qml"));
    tab.compact = QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/CompactSettingsPage.qml"));
    tab.make = [&r](HomeScreen *home, QObject *parent) -> QObject * {
        auto *page = new SettingsPage(settingsPageDeps(r, supportInboxOf(r)), parent);
        QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
        QPointer<HomeScreen> screen = home;
        auto loadedOf = [screen]() -> const HomeLoaded * {
            return screen ? std::get_if<HomeLoaded>(&screen->content()->state()) : nullptr;
        };
        SettingsHomeHooks hooks;
        hooks.loaded = [loadedOf] { return loadedOf() != nullptr; };
        hooks.refreshing = [loadedOf] {
            const HomeLoaded *loaded = loadedOf();
            return loaded && loaded->refreshing;
        };
        hooks.refresh = [screen] {
            if (screen) screen->refreshContent();
        };
        hooks.openFavorites = [&r, loadedOf] {
            const HomeLoaded *loaded = loadedOf();
            if (!loaded || !loaded->snapshot) return;
            r.resolve<AppCollections>()->favorites()->refreshIfStale();
            r.resolve<AppRouter>()->pushNamed(routes::favorites, FavoritesPageParams{*loaded->snapshot});
        };
        page->setHome(std::move(hooks));
        QObject::connect(home->content(), &HomeContentController::stateChanged, page, &SettingsPage::homeStateChanged);
        return page;
    };
    return tab;
}

// The player's settings follow the settings controller, and a change made in the player goes
// through it, so both show the same values.
void bindPlayerSettings(ServiceLocator &r) {
    r.registerLazy<PlayerSettingsHolder>([&r] {
        std::weak_ptr<PlayerSettingsController> weak = r.resolve<PlayerSettingsController>();
        auto holder = std::make_shared<PlayerSettingsHolder>(
            [weak]() -> QCoro::Task<std::optional<PlayerSettings>> {
                auto controller = weak.lock();
                if (!controller) co_return std::nullopt;
                co_await controller->loaded();
                co_return PlayerSettings(controller->state());
            },
            [weak](PlayerSettings s) -> QCoro::Task<void> {
                if (auto controller = weak.lock(); controller && s != controller->state())
                    controller->updatePlayerSettings(std::move(s));
                co_return;
            });
        if (auto controller = weak.lock()) {
            QPointer<PlayerSettingsHolder> h = holder.get();
            QObject::connect(controller.get(), &PlayerSettingsController::stateChanged, holder.get(), [h, weak] {
                auto c = weak.lock();
                if (h && c && h->current() != PlayerSettingsHolder::sanitized(c->state())) h->update(c->state());
            });
        }
        return holder;
    });
}

// The management pages' support badge reads the support inbox, when there is one.
void supportBadgeOf(ServiceLocator &r, AccountManagementController::Services &services) {
    if (r.isRegistered<SupportInboxController>()) {
        // A badge that reads the inbox starts it (once; later starts do nothing).
        auto started = r.resolve<SupportInboxController>();
        started->start();
        std::weak_ptr<SupportInboxController> inbox = started;
        services.supportUnread = [inbox] {
            const auto held = inbox.lock();
            return held && held->hasUnread();
        };
        services.watchSupportUnread = [inbox](QObject *context, std::function<void()> changed) {
            if (const auto held = inbox.lock())
                QObject::connect(held.get(), &SupportInboxController::stateChanged, context, std::move(changed));
        };
    }
}

// The management pages' sign-out is the settings' one.
AccountOptions accountOptions(ServiceLocator &r) {
    return {[&r] { signOutFromSettings(r); }, [&r](AccountManagementController::Services &services) { supportBadgeOf(r, services); }};
}

// The guide's cache in the catalogue's boxes once the catalogue cache is registered.
GuideOptions guideOptions(ServiceLocator &r) {
    return {[&r]() -> std::shared_ptr<GuideCatalog> {
                if (!r.isRegistered<CatalogCache>()) return nullptr;
                return std::make_shared<GuideCatalogOverCache>(r.resolve<CatalogCache>());
            },
            [&r] { return r.resolve<LoadActiveAccount>(); }};
}

CatalogueOptions catalogueOptions(ServiceLocator &r) {
    return {[&r](QString password, QString serverUrl, bool requireActiveLine, QString username) {
                return r.resolve<AccountSourceChecks>()->resolveEndpoint(std::move(password), std::move(serverUrl),
                                                                         requireActiveLine, std::move(username));
            },
            [&r](AccountCredentials c) { return r.resolve<AccountSourceChecks>()->accountServerInfo(std::move(c)); }};
}

// The backend client once the start-up has made it; none before (the cloud features then fail
// as signed out instead of throwing).
std::shared_ptr<BackendClient> backendIfReady() {
    try {
        return backendClient();
    } catch (const BackendNotInitialized &) {
        return nullptr;
    }
}

}  // namespace

void registerContentDetailScreen(ServiceLocator &r) {
    registerContentDetailRoute(r, [&r]() -> QCoro::Task<void> {
        if (r.isRegistered<PlayerHost>()) co_await r.resolve<PlayerHost>()->releaseActivePlayer();
    });
}

void registerServices(ServiceLocator &r) {
    // Core.
    registerCoreServices(r);
    registerFrameCoreServices(r);

    // Data sources, stores and services: the backend client and the frame's view of it first, then
    // protected storage.
    // Every store shares one bounded view of the system keychain: a keyring that does not answer
    // costs the run one time limit, after which the stores report storage as unavailable (secrets
    // stay in memory) instead of waiting on it.
    registerBackendServices(r);
    registerFrameBackend(r, [] { return std::make_shared<FrameBackendAccess>(backendClient()); });
    registerStorageServices(r, [] {
        return std::make_shared<BoundedProtectedStorage>(std::make_shared<KeychainProtectedStorage>(), kFrameStorageLimit);
    });
    registerFrameDataSources(r);

    // Repositories, then use cases.
    registerGuestDataServices(r, [] {
        try {
            return currentBackendUser().has_value();
        } catch (const BackendNotInitialized &) {
            return false;
        }
    });
    registerFrameRepositories(r);
    registerFrameUseCases(r);
    r.registerLazy<GuestMigrationSignal>([] { return std::make_shared<GuestMigrationSignal>(); });
    registerIdentityServices(r, identityOptions(r));
    registerTvApprovalServices(r);
    registerDeviceServices(r);

    // State holders.
    registerRecentSearchServices(r);
    registerFrameStateHolders(r);

    // What the start-up asks of the subsystems above the frame.
    r.registerLazy<GuestSessionCheck>(
        [&r] { return std::make_shared<GuestSessionOverGuestData>(r.resolve<IsGuestSessionActive>()); });
    registerAccountServices(r, accountOptions(r));
    registerCollections(r);
    registerGuideServices(r, guideOptions(r));
    registerCatalogueServices(r, catalogueOptions(r));
    registerBrowseScreens(r, {[&r] { return settingsTabOf(r); }});
    // The player's side panels: episodes for a series, channels for live, a playlist otherwise.
    r.registerLazy<PlayerSidePanels>([] { return std::make_shared<PlayerSidePanels>(PlayerSidePanels{playerPanelSource}); });
    registerContentDetailScreen(r);
    r.registerLazy<DeviceIdProvider>([&r] { return std::make_shared<DeviceIdProvider>(frameProtectedStorage(r)); });
    registerRemotePlayServices(r, backendIfReady);
    registerSupportServices(r, backendIfReady);
    r.registerLazy<StorageNoticeSource>([&r] { return std::make_shared<BoxStorageNotices>(r.resolve<BoxStorageService>()); });

    // Screens.
    bindIdentityScreens(*r.resolve<AppRouter>(), r);
    bindTvApprovalScreen(*r.resolve<AppRouter>(), r);
    bindDeviceScreens(*r.resolve<AppRouter>(), r);
    // The player reads the player settings that the settings stores keep.
    if (!r.isRegistered<PreferenceStore<PlayerSettings>>()) registerSettingsStores(r);
    registerSettingsServices(r);
    bindPlayerSettings(r);
    Theme::setAttach([&r](Theme *theme) {
        auto themes = r.resolve<ThemeController>();
        QPointer<Theme> shown = theme;
        auto apply = [shown, weak = std::weak_ptr<ThemeController>(themes)] {
            if (auto t = weak.lock(); t && shown) shown->setVariant(t->state());
        };
        QObject::connect(themes.get(), &ThemeController::stateChanged, theme, apply);
        apply();
    });
    registerPlayerScreens(r, *r.resolve<AppRouter>());
    bindSettingsScreens(*r.resolve<AppRouter>(), r, [&r] { return supportInboxOf(r); });
    bindSupportScreens(*r.resolve<AppRouter>(), r);
}

QCoro::Task<void> readAheadForFirstScreen() {
    auto key = co_await locator().resolve<BoxStorageService>()->loadEncryptionKey();
    (void)key;
}

QCoro::Task<void> initAppBackend() {
    BackendClientOptions options;
    options.settings = BackendSettings::fromEnvironment();
    options.storage = frameProtectedStorage(locator());
    co_await initBackend(std::move(options), kBackendRestoreLimit);
}

}  // namespace brevlin
