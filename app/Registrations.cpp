#include "app/Registrations.h"

#include "app/FrameBackendAccess.h"
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/core/seams/StartupSeams.h"
#include "app/frame/startup/BoundedProtectedStorage.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/identity/IdentityRegistrations.h"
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
    r.registerLazy<StorageNoticeSource>([&r] { return std::make_shared<BoxStorageNotices>(r.resolve<BoxStorageService>()); });

    // Screens.
    bindIdentityScreens(*r.resolve<AppRouter>(), r);
}

QCoro::Task<void> initAppBackend() {
    BackendClientOptions options;
    options.settings = BackendSettings::fromEnvironment();
    options.storage = frameProtectedStorage(locator());
    co_await initBackend(std::move(options), kBackendRestoreLimit);
}

}  // namespace brevlin
