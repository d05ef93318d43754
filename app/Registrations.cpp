#include "app/Registrations.h"

#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "app/frame/startup/NoBackend.h"
#include "app/frame/startup/StartupSeams.h"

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

}  // namespace

void registerServices(ServiceLocator &r) {
    // Core.
    registerCoreServices(r);
    registerFrameCoreServices(r);

    // Data sources, stores and services. Until the backend client is built in, the program runs
    // without a backend.
    registerFrameBackend(r, [] { return std::make_shared<NoBackend>(); });
    registerStorageServices(r);
    registerFrameDataSources(r);

    // Repositories, then use cases.
    registerGuestDataServices(r, [] { return false; });
    registerFrameRepositories(r);
    registerFrameUseCases(r);

    // State holders.
    registerRecentSearchServices(r);
    registerFrameStateHolders(r);

    // What the start-up asks of the subsystems above the frame.
    r.registerLazy<GuestSessionCheck>(
        [&r] { return std::make_shared<GuestSessionOverGuestData>(r.resolve<IsGuestSessionActive>()); });
}

}  // namespace brevlin
