#include "app/Registrations.h"

#include "app/FrameBackendAccess.h"
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/collections/remoteplay/RemotePlayRegistrations.h"
#include "app/collections/support/SupportRegistrations.h"
#include "app/core/seams/DeviceId.h"
#include "app/core/CrashReporter.h"
#include "app/core/Localization.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/startup/BoundedProtectedStorage.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/identity/IdentityRegistrations.h"
#include "app/library/accounts/AccountManagementController.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "platform/backend/BackendSetup.h"
#include "platform/storage/KeychainProtectedStorage.h"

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

const QUrl kAccountManagementPage(QStringLiteral("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPage.qml"));

std::optional<QString> signedInUserId() {
    try {
        return currentUserId();
    } catch (const BackendNotInitialized &) {
        return std::nullopt;
    }
}

void registerAccountServices(ServiceLocator &r) {
    r.registerLazy<HttpClient>([] { return std::make_shared<HttpClient>(); });
    r.registerLazy<PlaylistSource>(
        [&r] { return std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(r.resolve<HttpClient>())); });
    r.registerLazy<StalkerPortalClient>([&r] { return std::make_shared<StalkerPortalClient>(r.resolve<HttpClient>()); });
    r.registerLazy<XtreamClientRegistry>([] { return std::make_shared<XtreamClientRegistry>(); });
    r.registerLazy<AccountSourceChecks>([&r] {
        SourceClientChecks::Clients clients{std::make_shared<EndpointProber>(), r.resolve<StalkerPortalClient>(),
                                            r.resolve<XtreamClientRegistry>(), r.resolve<PlaylistSource>(), [&r]() {
                                                if (!r.isRegistered<Translations>()) return QStringLiteral("Uncategorized");
                                                const auto t = r.resolve<Translations>();
                                                return t->hasKey(QStringLiteral("category_uncategorized"))
                                                           ? t->text(QStringLiteral("category_uncategorized"))
                                                           : QStringLiteral("Uncategorized");
                                            }};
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
            r.resolve<PlaylistSource>()->forgetSource(c.accountKey());
            co_return;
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

    auto router = r.resolve<AppRouter>();
    std::weak_ptr<AppRouter> weakRouter = router;
    router->bindScreen(routes::accountManagement, {kAccountManagementPage, [&r, weakRouter] {
        // Each page gets a form controller of its own from the registry's factory.
        auto form = r.resolve<AccountFormController>();
        AccountManagementController::Services services{r.resolve<ToastHost>(), r.resolve<DialogPresenter>(), [] {
            if (auto client = backendClient(); client && client->currentUser()) client->signOut();
        }};
        return std::make_shared<AccountManagementController>(std::move(form), services, r.resolve<AppLogger>(),
                                                             weakRouter.lock());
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
    registerIdentityServices(r, identityOptions(r));

    // State holders.
    registerRecentSearchServices(r);
    registerFrameStateHolders(r);

    // What the start-up asks of the subsystems above the frame.
    r.registerLazy<GuestSessionCheck>(
        [&r] { return std::make_shared<GuestSessionOverGuestData>(r.resolve<IsGuestSessionActive>()); });
    registerAccountServices(r);
    r.registerLazy<DeviceIdProvider>([&r] { return std::make_shared<DeviceIdProvider>(frameProtectedStorage(r)); });
    registerRemotePlayServices(r, backendIfReady);
    registerSupportServices(r, backendIfReady);
    r.registerLazy<StorageNoticeSource>([&r] { return std::make_shared<BoxStorageNotices>(r.resolve<BoxStorageService>()); });

    // Screens.
    bindIdentityScreens(*r.resolve<AppRouter>(), r);
    bindSupportScreens(*r.resolve<AppRouter>(), r);
}

QCoro::Task<void> initAppBackend() {
    BackendClientOptions options;
    options.settings = BackendSettings::fromEnvironment();
    options.storage = frameProtectedStorage(locator());
    co_await initBackend(std::move(options), kBackendRestoreLimit);
}

}  // namespace brevlin
