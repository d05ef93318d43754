#include "app/Registrations.h"

#include <set>

#include "app/FrameBackendAccess.h"
#include "app/GuideCatalogOverCache.h"
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/RecentSearchesRepository.h"
#include "app/browse/HomeScreen.h"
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
#include "app/core/Localization.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/BoundedProtectedStorage.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/identity/IdentityRegistrations.h"
#include "app/identity/SettingsStores.h"
#include "app/library/accounts/AccountManagementController.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/library/epg/NowNextController.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/core/FlavorConfig.h"
#include "app/library/epg/PlaylistSource.h"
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
        AccountManagementController::Services services{r.resolve<ToastHost>(), r.resolve<DialogPresenter>(), [] {
            if (auto client = backendClient(); client && client->currentUser()) client->signOut();
        }};
        services.panelInfo = r.resolve<PanelInfoController>();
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

// The line information of Xtream accounts, fetched at most every 10 minutes per account (unless
// forced) and never twice at once; M3U and Stalker accounts have none.
class PanelInfoOverServerInfo final : public PanelInfoSource {
public:
    explicit PanelInfoOverServerInfo(std::shared_ptr<GetServerInfo> get, std::shared_ptr<Clock> clock = systemClock())
        : m_get(std::move(get)), m_clock(std::move(clock)) {}
    QCoro::Task<void> loadPanelInfo(AccountCredentials credentials, bool force) override {
        if (credentials.sourceType != AccountSourceType::xtream) co_return;
        const QString key = credentials.accountKey();
        const auto fetched = m_fetchedAt.find(key);
        const bool fresh = fetched != m_fetchedAt.end() && m_clock->monotonicMicros() - fetched->second < 600'000'000;
        if ((!force && fresh && m_infos.count(key)) || m_loading.count(key)) co_return;
        m_loading.insert(key);
        auto state = m_alive;
        auto info = co_await m_get->call(std::move(credentials));
        if (!*state) co_return;
        m_loading.erase(key);
        if (!info) co_return;
        m_infos[key] = info.value();
        m_fetchedAt[key] = m_clock->monotonicMicros();
    }
    std::optional<ServerInfo> infoFor(const QString &key) const override {
        const auto it = m_infos.find(key);
        return it == m_infos.end() ? std::nullopt : std::optional(it->second);
    }
    ~PanelInfoOverServerInfo() override { *m_alive = false; }

private:
    std::shared_ptr<GetServerInfo> m_get;
    std::shared_ptr<Clock> m_clock;
    std::map<QString, ServerInfo> m_infos;
    std::map<QString, int64_t> m_fetchedAt;
    std::set<QString> m_loading;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

const QUrl kHomePage(QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/HomeScreenPage.qml"));

// The home route: its screen over the catalogue, the collections (held in memory until their
// controllers are wired) and the line notice.
void registerBrowseScreens(ServiceLocator &r) {
    r.registerLazy<CollectionsFeed>([] { return std::make_shared<MemoryCollectionsFeed>(); });
    r.registerLazy<PanelInfoSource>([&r] { return std::make_shared<PanelInfoOverServerInfo>(r.resolve<GetServerInfo>()); });
    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    router->bindScreen(routes::home, {kHomePage, [&r, weakRouter] {
        HomeScreenServices s;
        s.catalogue = std::make_shared<HomeCatalogueOverUseCases>(r);
        s.collections = r.resolve<CollectionsFeed>();
        s.lineNotice = std::make_shared<LineNoticeRequester>(
            r.resolve<PanelInfoSource>(), r.resolve<PanelNoticeStore>(),
            systemClock());
        s.recentSearches = {[&r] { return r.resolve<GetRecentSearches>()->call(); },
                            [&r](std::optional<QString> t) { return r.resolve<AddRecentSearch>()->call(std::move(t)); },
                            [&r] { return r.resolve<ClearRecentSearchHistory>()->call(); }};
        s.toasts = r.resolve<ToastHost>().get();
        return std::make_shared<HomeScreen>(std::move(s), r.resolve<AppLogger>(), weakRouter.lock());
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
    registerPlayerScreens(r, *r.resolve<AppRouter>());
    bindSupportScreens(*r.resolve<AppRouter>(), r);
}

QCoro::Task<void> initAppBackend() {
    BackendClientOptions options;
    options.settings = BackendSettings::fromEnvironment();
    options.storage = frameProtectedStorage(locator());
    co_await initBackend(std::move(options), kBackendRestoreLimit);
}

}  // namespace brevlin
