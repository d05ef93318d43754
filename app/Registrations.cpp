#include "app/Registrations.h"

#include <set>

#include "app/FrameBackendAccess.h"
#include "app/GuideCatalogOverCache.h"
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/RecentSearchesRepository.h"
#include "app/browse/CollectionsOverControllers.h"
#include "app/browse/ContentDetailScreen.h"
#include "app/browse/HomeScreen.h"
#include "app/browse/PlayerPanels.h"
#include "app/browse/SearchScreen.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/collections/CategoryVisibilityPageController.h"
#include "app/collections/CollectionRegistrations.h"
#include "app/collections/FavoritesPage.h"
#include "app/collections/remoteplay/RemotePlayRegistrations.h"
#include "app/collections/support/SupportControllers.h"
#include "app/collections/support/SupportRegistrations.h"
#include "app/core/seams/DeviceId.h"
#include "app/identity/devices/DeviceRegistrations.h"
#include "app/identity/tvapproval/TvApprovalRegistrations.h"
#include "app/core/CrashReporter.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/BoundedProtectedStorage.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/identity/IdentityRegistrations.h"
#include "app/identity/SettingsStores.h"
#include "app/identity/settings/SettingsRegistrations.h"
#include "app/identity/settings/ThemeController.h"
#include "app/frame/theme/Theme.h"
#include "app/player/page/PlayerSettingsHolder.h"
#include "app/collections/support/SupportControllers.h"
#include "app/browse/HomeContentController.h"
#include "app/library/accounts/AccountManagementController.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/library/epg/NowNextController.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/core/FlavorConfig.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerRegistrations.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/VodInfoFetcher.h"
#include "app/sources/xtream/XtreamClient.h"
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

// The start-up's view of the account list: last use and kind of each account.
class AccountListingOverRepository final : public AccountListing {
public:
    explicit AccountListingOverRepository(std::shared_ptr<LoadAccounts> load) : m_load(std::move(load)) {}
    QCoro::Task<Result<std::vector<AccountSummary>>> call() override {
        auto listed = co_await m_load->call();
        if (!listed) co_return Result<std::vector<AccountSummary>>::failure(listed.failure());
        std::vector<AccountSummary> out;
        for (const auto &a : listed.value()) out.push_back({a.lastUsedAt, a.credentials.sourceType});
        co_return Result<std::vector<AccountSummary>>::success(std::move(out));
    }

private:
    std::shared_ptr<LoadAccounts> m_load;
};

const QUrl kFavoritesPage(QStringLiteral("qrc:/qt/qml/Brevlin/Collections/qml/FavoritesPage.qml"));

// The category page's wide layout on the desktop, the compact one otherwise.
QUrl categoryVisibilityPage() {
    return QUrl(FlavorConfig::isTvFlavorOrFalse()
                    ? QStringLiteral("qrc:/qt/qml/Brevlin/Collections/qml/CategoryVisibilityScreenCompact.qml")
                    : QStringLiteral("qrc:/qt/qml/Brevlin/Collections/qml/CategoryVisibilityScreen.qml"));
}

// The collections over the process's backend client; the category page reads the account's
// cached category lists.
void registerCollections(ServiceLocator &r) {
    CollectionOptions options;
    options.cachedCategories = [&r](AccountCredentials credentials) {
        return r.resolve<LoadCachedCategories>()->call(std::move(credentials));
    };
    options.backend = []() -> std::shared_ptr<BackendClient> {
        try {
            return backendClient();
        } catch (const BackendNotInitialized &) {
            return nullptr;
        }
    };
    registerCollectionServices(r, options);
    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    router->bindScreen(routes::favorites, {kFavoritesPage, [&r, weakRouter] {
        return std::make_shared<FavoritesScreenController>(r.resolve<AppCollections>()->favorites(), r.resolve<AppLogger>(),
                                                           weakRouter.lock());
    }});
    router->bindScreen(routes::categoryVisibility, {categoryVisibilityPage(), [&r, weakRouter] {
        return std::make_shared<CategoryVisibilityPageController>(r.resolve<AppCollections>()->categoryVisibility(),
                                                                  r.resolve<AppLogger>(), weakRouter.lock());
    }});
}

// A translation, or the fallback when there is none (or no translations yet).
QString localizedTextOr(ServiceLocator &r, const QString &key, const QString &fallback) {
    if (!r.isRegistered<Translations>()) return fallback;
    const auto t = r.resolve<Translations>();
    return t->hasKey(key) ? t->text(key) : fallback;
}

// The settings' cache clearing: the active account's catalogue, when there is one.
class ActiveAccountCacheOverCatalogue final : public ActiveAccountCacheClearing {
public:
    ActiveAccountCacheOverCatalogue(std::shared_ptr<LoadActiveAccount> active, std::shared_ptr<ClearAccountCache> clear)
        : m_active(std::move(active)), m_clear(std::move(clear)) {}
    QCoro::Task<void> call() override {
        auto active = co_await m_active->call();
        if (!active || !active.value().account) co_return;
        auto cleared = m_clear->call(active.value().account->credentials);
        (void)co_await cleared;
    }

private:
    std::shared_ptr<LoadActiveAccount> m_active;
    std::shared_ptr<ClearAccountCache> m_clear;
};

const QUrl kAccountManagementPage(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPage.qml"));
const QUrl kAccountManagementPageNarrow(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPageCompact.qml"));
const QUrl kAddAccountPage(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AddAccountPage.qml"));

std::optional<QString> signedInUserId() {
    try {
        return currentUserId();
    } catch (const BackendNotInitialized &) {
        return std::nullopt;
    }
}

QString uncategorizedText(ServiceLocator &r) {
    return uncategorizedLabel(r.isRegistered<Translations>() ? r.resolve<Translations>().get() : nullptr);
}

// The content repository's guide operation answered by the guide pipeline.
class GuideSourceOverPipeline final : public ChannelGuideSource {
public:
    explicit GuideSourceOverPipeline(std::shared_ptr<GuidePipeline> pipeline) : m_pipeline(std::move(pipeline)) {}
    QCoro::Task<Result<EpgData>> channelGuide(AccountCredentials credentials, EpgChannelRef channel) override {
        return m_pipeline->channelGuide(std::move(credentials), std::move(channel));
    }

private:
    std::shared_ptr<GuidePipeline> m_pipeline;
};

// The programme guide: the XMLTV service over the playlist state, the guide pipeline (its cache in
// the catalogue's boxes once the catalogue cache is registered), its use case and the now/next
// controller the channel rows share.
void registerGuideServices(ServiceLocator &r) {
    r.registerLazy<EpgService>([&r] {
        return std::make_shared<EpgService>(std::make_shared<DownloadService>(r.resolve<HttpClient>()), r.resolve<PlaylistSource>());
    });
    r.registerLazy<GuidePipeline>([&r] {
        GuidePipeline::Sources sources;
        sources.xtream = r.resolve<XtreamClientRegistry>();
        sources.portals = r.resolve<StalkerPortalClient>();
        sources.playlists = r.resolve<PlaylistSource>();
        sources.epg = r.resolve<EpgService>();
        if (r.isRegistered<CatalogCache>()) sources.catalog = std::make_shared<GuideCatalogOverCache>(r.resolve<CatalogCache>());
        sources.uncategorizedLabel = [&r] { return uncategorizedText(r); };
        return std::make_shared<GuidePipeline>(std::move(sources), r.resolve<AppLogger>());
    });
    r.registerLazy<EpgForChannel>([&r] {
        std::weak_ptr<GuidePipeline> weak = r.resolve<GuidePipeline>();
        auto call = [weak](AccountCredentials c, EpgChannelRef ref) -> QCoro::Task<Result<EpgData>> {
            auto pipeline = weak.lock();
            if (!pipeline) co_return Result<EpgData>::failure(Failure{QStringLiteral("Guide unavailable")});
            co_return co_await pipeline->channelGuide(std::move(c), std::move(ref));
        };
        return std::make_shared<EpgForChannel>(call, r.resolve<AppLogger>());
    });
    r.registerLazy<ChannelGuideSource>([&r] { return std::make_shared<GuideSourceOverPipeline>(r.resolve<GuidePipeline>()); });
    r.registerLazy<NowNextController>([&r] {
        NowNextController::Services s{r.resolve<EpgForChannel>(), r.resolve<LoadActiveAccount>(), r.resolve<AppLogger>()};
        auto controller = std::make_shared<NowNextController>(std::move(s));
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        return controller;
    });
}

void registerAccountServices(ServiceLocator &r) {
    r.registerLazy<HttpClient>([] { return std::make_shared<HttpClient>(); });
    r.registerLazy<PlaylistSource>(
        [&r] { return std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(r.resolve<HttpClient>())); });
    r.registerLazy<StalkerPortalClient>([&r] { return std::make_shared<StalkerPortalClient>(r.resolve<HttpClient>()); });
    r.registerLazy<XtreamClientRegistry>([] { return std::make_shared<XtreamClientRegistry>(); });
    r.registerLazy<AccountSourceChecks>([&r] {
        SourceClientChecks::Clients clients{std::make_shared<EndpointProber>(), r.resolve<StalkerPortalClient>(),
                                            r.resolve<XtreamClientRegistry>(), r.resolve<PlaylistSource>(),
                                            [&r] { return uncategorizedText(r); }};
        return std::make_shared<SourceClientChecks>(clients, r.resolve<AppLogger>());
    });
    r.registerLazy<AccountsRepository>([&r] {
        auto logger = r.resolve<AppLogger>();
        return std::make_shared<AccountsRepository>(
            std::make_shared<LocalAccountsSource>(r.resolve<AccountCacheStore>(), logger),
            std::make_shared<CloudAccountsSource>([]() -> std::shared_ptr<BackendClient> {
                try {
                    return backendClient();
                } catch (const BackendNotInitialized &) {
                    return nullptr;
                }
            }, logger),
            std::make_shared<GuestAccountsOverService>(r.resolve<GuestDataService>()), logger, signedInUserId);
    });
    r.registerLazy<LoadAccounts>([&r] { return std::make_shared<LoadAccounts>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<LoadActiveAccount>(
        [&r] { return std::make_shared<LoadActiveAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<AddAccount>([&r] { return std::make_shared<AddAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<EditAccount>([&r] { return std::make_shared<EditAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<MarkAccountUsed>(
        [&r] { return std::make_shared<MarkAccountUsed>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<RemoveAccount>([&r] { return std::make_shared<RemoveAccount>(r.resolve<AccountsRepository>(), r.resolve<AppLogger>()); });
    r.registerLazy<GetServerInfo>([&r] { return std::make_shared<GetServerInfo>(r.resolve<AccountSourceChecks>(), r.resolve<AppLogger>()); });
    r.registerLazy<ResolveSourceEndpoint>(
        [&r] { return std::make_shared<ResolveSourceEndpoint>(r.resolve<AccountSourceChecks>(), r.resolve<AppLogger>()); });
    r.registerFactory<AccountFormController>([&r] {
        AccountFormServices s;
        s.loadAccounts = r.resolve<LoadAccounts>();
        s.addAccount = r.resolve<AddAccount>();
        s.removeAccount = r.resolve<RemoveAccount>();
        s.markAccountUsed = r.resolve<MarkAccountUsed>();
        s.editAccount = r.resolve<EditAccount>();
        s.clearAccountCache = [&r](AccountCredentials c) -> QCoro::Task<void> {
            auto cleared = r.resolve<ClearAccountCache>()->call(c);
            (void)co_await cleared;
        };
        s.getServerInfo = r.resolve<GetServerInfo>();
        s.resolveSourceEndpoint = r.resolve<ResolveSourceEndpoint>();
        s.logger = r.resolve<AppLogger>();
        s.analytics = [&r](QString name, Json params) {
            if (r.isRegistered<AnalyticsService>()) r.resolve<AnalyticsService>()->logEvent(name, params);
        };
        s.recordSourceKind = [](QString kind) { crashReporter()->setCustomKey(QStringLiteral("active_source_type"), kind); };
        return std::make_shared<AccountFormController>(s);
    });
    r.registerLazy<AccountListing>([&r] { return std::make_shared<AccountListingOverRepository>(r.resolve<LoadAccounts>()); });
    r.registerLazy<ActiveAccountCacheClearing>([&r] {
        return std::make_shared<ActiveAccountCacheOverCatalogue>(r.resolve<LoadActiveAccount>(), r.resolve<ClearAccountCache>());
    });
    r.registerLazy<PanelNoticeStore>([&r] { return std::make_shared<PanelNoticeStore>(r.resolve<ProtectedStorage>(), systemClock()); });
    r.registerLazy<PanelInfoController>([&r] {
        return std::make_shared<PanelInfoController>(r.resolve<GetServerInfo>(), r.resolve<AppLogger>(), systemClock(),
                                                     r.resolve<PanelNoticeStore>());
    });

    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    // Each page gets a form controller of its own from the registry's factory; the narrow layouts
    // add accounts on a page of their own that closes once saved.
    auto managementFor = [&r, weakRouter](bool closeWhenSaved) {
        auto form = r.resolve<AccountFormController>();
        // The settings' sign-out: the user's local data goes with the session, and "login" is shown at once.
        AccountManagementController::Services services{r.resolve<ToastHost>(), r.resolve<DialogPresenter>(), [&r, weakRouter] {
            signOutFromSettings(r);
            if (auto router = weakRouter.lock()) router->replaceAll(routes::login);
        }};
        services.panelInfo = r.resolve<PanelInfoController>();
        services.isGuest = [&r] { return r.resolve<GuestDataService>()->isGuestModeActive().value_or(false); };
        services.formatDate = [&r](const DateTime &when) {
            const QString locale = r.isRegistered<Translations>() ? r.resolve<Translations>()->locale() : QLocale().name();
            return formatDateSkeleton(when, QStringLiteral("yMMMd"), locale);
        };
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
        if (r.isRegistered<AppConfigController>()) {
            std::weak_ptr<AppConfigController> config = r.resolve<AppConfigController>();
            services.watchFlags = [config](QObject *context, std::function<void()> changed) {
                if (const auto held = config.lock())
                    QObject::connect(held.get(), &AppConfigController::stateChanged, context, [changed] { changed(); });
            };
        }
        if (r.isRegistered<Translations>()) {
            std::weak_ptr<Translations> texts = r.resolve<Translations>();
            services.watchLocale = [texts](QObject *context, std::function<void()> changed) {
                if (const auto held = texts.lock()) QObject::connect(held.get(), &Translations::localeChanged, context, std::move(changed));
            };
        }
        services.closeWhenSaved = closeWhenSaved;
        return std::make_shared<AccountManagementController>(std::move(form), services, r.resolve<AppLogger>(),
                                                             weakRouter.lock());
    };
    router->bindScreen(routes::accountManagement,
                       {FlavorConfig::isTvFlavorOrFalse() ? kAccountManagementPageNarrow : kAccountManagementPage,
                        [managementFor] { return managementFor(false); }});
    router->bindScreen(routes::addAccount, {kAddAccountPage, [managementFor] { return managementFor(true); }});
}

// The catalogue: its cache, the content repository over the source clients, and its use cases.
// The guide service and the guide pipeline are taken when registered.
void registerCatalogueServices(ServiceLocator &r) {
    r.registerLazy<CatalogCache>(
        [&r] { return std::make_shared<CatalogCache>(r.resolve<BoxStorageService>(), r.resolve<AppLogger>()); });
    r.registerLazy<ContentRepository>([&r] {
        ContentRepository::Services s;
        s.cache = r.resolve<CatalogCache>();
        s.xtream = r.resolve<XtreamClientRegistry>();
        s.vodInfo = std::make_shared<VodInfoFetcher>();
        s.portals = r.resolve<StalkerPortalClient>();
        s.playlists = r.resolve<PlaylistSource>();
        if (r.isRegistered<EpgService>()) s.guides = r.resolve<EpgService>();
        if (r.isRegistered<ChannelGuideSource>()) s.guide = r.resolve<ChannelGuideSource>();
        // The checks stay where the account form reaches them; the repository hands them on.
        s.resolveEndpoint = [&r](QString password, QString serverUrl, bool requireActiveLine, QString username) {
            return r.resolve<AccountSourceChecks>()->resolveEndpoint(std::move(password), std::move(serverUrl), requireActiveLine,
                                                                     std::move(username));
        };
        s.accountServerInfo = [&r](AccountCredentials c) { return r.resolve<AccountSourceChecks>()->accountServerInfo(std::move(c)); };
        s.localizedTextOr = [&r](const QString &key, const QString &fallback) { return localizedTextOr(r, key, fallback); };
        s.logger = r.resolve<AppLogger>();
        return std::make_shared<ContentRepository>(std::move(s));
    });
    auto useCase = [&r]<typename T>() {
        r.registerLazy<T>([&r] { return std::make_shared<T>(r.resolve<ContentRepository>(), r.resolve<AppLogger>()); });
    };
    useCase.template operator()<LoadCatalogue>();
    useCase.template operator()<RefreshCatalogue>();
    useCase.template operator()<LoadCachedCatalogue>();
    useCase.template operator()<LoadCachedCategories>();
    useCase.template operator()<ClearAccountCache>();
    useCase.template operator()<GetMovieDetails>();
    useCase.template operator()<GetSeriesDetails>();
    useCase.template operator()<GetStreamSource>();
}

// The home screen's catalogue loads over the library's use cases and the accounts repository.
class HomeCatalogueOverUseCases final : public HomeCatalogueSource {
public:
    explicit HomeCatalogueOverUseCases(ServiceLocator &r) : m_r(r) {}
    QCoro::Task<Result<ActiveAccount>> loadActiveAccount() override { return m_r.resolve<LoadActiveAccount>()->call(); }
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogue(AccountCredentials c) override {
        return m_r.resolve<LoadCachedCatalogue>()->call(std::move(c));
    }
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogueInSteps(AccountCredentials c,
                                                                    std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen) override {
        return m_r.resolve<LoadCachedCatalogue>()->callInSteps(std::move(c), std::move(firstScreen));
    }
    QCoro::Task<Result<CatalogSnapshot>> syncCatalogue(AccountCredentials c) override {
        return m_r.resolve<LoadCatalogue>()->call(std::move(c));
    }
    QCoro::Task<Result<CatalogSnapshot>> refreshCatalogue(AccountCredentials c) override {
        return m_r.resolve<RefreshCatalogue>()->call(std::move(c));
    }
    QCoro::Task<Result<Unit>> resetLocalSecureStorage() override {
        return m_r.resolve<AccountsRepository>()->resetLocalSecureStorage();
    }

private:
    ServiceLocator &m_r;
};

// The home screen's line notices read the accounts' panel information.
class PanelInfoOverController final : public PanelInfoSource {
public:
    explicit PanelInfoOverController(std::shared_ptr<PanelInfoController> controller) : m_controller(std::move(controller)) {}
    QCoro::Task<void> loadPanelInfo(AccountCredentials credentials, bool force) override {
        return m_controller->loadPanelInfo(std::move(credentials), force);
    }
    std::optional<ServerInfo> infoFor(const QString &key) const override {
        const auto &byKey = m_controller->state().byKey;
        const auto it = byKey.find(key);
        return it == byKey.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::shared_ptr<PanelInfoController> m_controller;
};

const QUrl kSearchPage(QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/SearchScreenPage.qml"));

}  // namespace

// The detail route: a screen per page over the catalogue's details, the guide and the
// collections the application root shares; the compact page only off the desktop flavour.
void registerContentDetailScreen(ServiceLocator &r) {
    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    const QUrl page = FlavorConfig::isTvFlavorOrFalse() ? compactContentDetailPage() : contentDetailPage();
    router->bindScreen(routes::contentDetail, {page, [&r, weakRouter] {
        ContentDetailServices s;
        s.loadActiveAccount = [&r] { return r.resolve<LoadActiveAccount>()->call(); };
        s.movieDetails = [&r](std::optional<ItemDetailsRequest> q) { return r.resolve<GetMovieDetails>()->call(std::move(q)); };
        s.seriesDetails = [&r](std::optional<ItemDetailsRequest> q) { return r.resolve<GetSeriesDetails>()->call(std::move(q)); };
        s.epgForChannel = [&r](std::optional<EpgRequest> q) { return r.resolve<EpgForChannel>()->call(std::move(q)); };
        auto collections = r.resolve<AppCollections>();
        s.favorites = collections->favorites();
        s.watchLater = collections->watchLater();
        s.continueWatching = collections->continueWatching();
        // Home loads these lists when it opens; a detail opened later refreshes only the ones
        // older than their 300-second gate.
        s.favorites->refreshIfStale();
        s.watchLater->refreshIfStale();
        s.continueWatching->refreshIfStale();
        s.analytics = [&r](QString name, Json params) {
            if (r.isRegistered<AnalyticsService>()) r.resolve<AnalyticsService>()->logEvent(std::move(name), std::move(params));
        };
        s.toasts = r.resolve<ToastHost>();
        // A player held in the mini player lets its stream go before the detail opens another.
        s.releaseActivePlayer = [&r]() -> QCoro::Task<void> {
            if (r.isRegistered<PlayerHost>()) co_await r.resolve<PlayerHost>()->releaseActivePlayer();
        };
        return std::make_shared<ContentDetailScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
    }});
}

namespace {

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

RecentSearchCalls recentSearchCalls(ServiceLocator &r) {
    return {[&r] { return r.resolve<GetRecentSearches>()->call(); },
            [&r](std::optional<QString> t) { return r.resolve<AddRecentSearch>()->call(std::move(t)); },
            [&r] { return r.resolve<ClearRecentSearchHistory>()->call(); }};
}

// The home and search routes: their screens over the catalogue, the application root's
// collection controllers and the line notice.
void registerBrowseScreens(ServiceLocator &r) {
    r.registerLazy<CollectionsFeed>([&r] {
        auto c = r.resolve<AppCollections>();
        return std::make_shared<CollectionsOverControllers>(CollectionsOverControllers::Controllers{
            c->favorites(), c->watchLater(), c->continueWatching(), c->categoryVisibility()});
    });
    r.registerLazy<PanelInfoSource>([&r] { return std::make_shared<PanelInfoOverController>(r.resolve<PanelInfoController>()); });
    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    router->bindScreen(routes::home, {homeScreenPage(), [&r, weakRouter] {
        HomeScreenServices s;
        s.catalogue = std::make_shared<HomeCatalogueOverUseCases>(r);
        s.collections = r.resolve<CollectionsFeed>();
        s.lineNotice = std::make_shared<LineNoticeRequester>(
            r.resolve<PanelInfoSource>(), r.resolve<PanelNoticeStore>(),
            systemClock());
        s.recentSearches = recentSearchCalls(r);
        s.toasts = r.resolve<ToastHost>().get();
        s.resetNowNext = [&r] { r.resolve<NowNextController>()->reset(); };
        auto home = std::make_shared<HomeScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
        home->setSettingsTab(settingsTabOf(r));
        // The settings button's unread dot follows the support inbox.
        if (r.isRegistered<SupportInboxController>()) {
            auto inbox = r.resolve<SupportInboxController>();
            QPointer<HomeShellModel> shell = home->shell();
            auto follow = [shell, weak = std::weak_ptr<SupportInboxController>(inbox)] {
                if (auto i = weak.lock(); i && shell) shell->setUnreadSupport(i->hasUnread());
            };
            QObject::connect(inbox.get(), &SupportInboxController::stateChanged, home->shell(), follow);
            follow();
        }
        return home;
    }});
    // The player's side panels: episodes for a series, channels for live, a playlist otherwise.
    r.registerLazy<PlayerSidePanels>([] { return std::make_shared<PlayerSidePanels>(PlayerSidePanels{playerPanelSource}); });
    router->bindScreen(routes::search, {kSearchPage, [&r, weakRouter] {
        SearchScreenServices s;
        s.collections = r.resolve<CollectionsFeed>();
        s.recentSearches = recentSearchCalls(r);
        if (r.isRegistered<AnalyticsService>()) s.analytics = r.resolve<AnalyticsService>();
        return std::make_shared<SearchScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
    }});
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
    registerAccountServices(r);
    registerCollections(r);
    registerGuideServices(r);
    registerCatalogueServices(r);
    registerBrowseScreens(r);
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
