/*
 * Wires play on TV into the service locator, from the data source through the repository and use
 * cases to the two controllers. The closures resolve their dependencies when they run and hold the
 * locator by reference, so it must outlive them. The receiver is given a handler that refuses
 * whatever it is asked to play.
 */
#include "app/collections/remoteplay/RemotePlayRegistrations.h"

#include "app/collections/remoteplay/RemotePlayReceiverController.h"
#include "app/collections/remoteplay/RemotePlaySenderController.h"

namespace brevlin {

namespace {

// The desktop never plays what another device sends it, so nothing it is handed starts.
class DesktopCommandHandler final : public RemotePlayCommandHandler {
public:
    // A returned reason means the request did not start, so the receiver acknowledges the claimed
    // command with started false and "disabled".
    QCoro::Task<std::optional<QString>> play(RemotePlayRequest) override { co_return RemotePlayReason::disabled; }
};

// Fits use cases constructed from the repository and then the logger; RemotePlayWatches takes no
// logger and is registered separately.
template <typename U>
void registerRemotePlayUseCase(ServiceLocator &r) {
    r.registerLazy<U>([&r] { return std::make_shared<U>(r.resolve<RemotePlayRepository>(), r.resolve<AppLogger>()); });
}

}  // namespace

void registerRemotePlayServices(ServiceLocator &r, std::function<std::shared_ptr<BackendClient>()> client) {
    // The getter itself is handed on, so no backend client has to exist at registration.
    r.registerLazy<RemotePlayDataSource>([&r, client] { return std::make_shared<RemotePlayDataSource>(client, r.resolve<DeviceIdProvider>()); });
    r.registerLazy<RemotePlayRepository>(
        [&r] { return std::make_shared<RemotePlayRepository>(r.resolve<RemotePlayDataSource>(), r.resolve<AppLogger>()); });
    registerRemotePlayUseCase<SendRemotePlay>(r);
    registerRemotePlayUseCase<ListPlaybackTargets>(r);
    registerRemotePlayUseCase<ClaimRemotePlay>(r);
    registerRemotePlayUseCase<AckRemotePlay>(r);
    r.registerLazy<RemotePlayWatches>([&r] { return std::make_shared<RemotePlayWatches>(r.resolve<RemotePlayRepository>()); });
    r.registerFactory<RemotePlaySenderController>([&r] {
        // Analytics is optional: without a registered service the sender receives a null pointer
        // in that slot.
        RemotePlaySenderController::Deps deps{r.resolve<ListPlaybackTargets>(), r.resolve<SendRemotePlay>(), r.resolve<RemotePlayWatches>(),
                                              r.isRegistered<AnalyticsService>() ? r.resolve<AnalyticsService>() : nullptr};
        return std::make_shared<RemotePlaySenderController>(std::move(deps));
    });
    // Creating the receiver does not start it: the constructor only prepares the retry timer, and
    // commands are followed once listen() is called.
    r.registerLazy<RemotePlayReceiverController>([&r] {
        return std::make_shared<RemotePlayReceiverController>(RemotePlayReceiverController::Deps{
            r.resolve<RemotePlayWatches>(), r.resolve<ClaimRemotePlay>(), r.resolve<AckRemotePlay>(), std::make_shared<DesktopCommandHandler>()});
    });
}

}  // namespace brevlin
