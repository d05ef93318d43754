/*
 * Sends the playing heartbeat, applies its verdict to the shared controller and tells the player
 * only whether it is blocked; a failed heartbeat leaves the controller's verdict as it was.
 */
#include "app/identity/devices/PlaybackAccessOverDevices.h"

namespace brevlin::devices {

QCoro::Task<Result<std::optional<PlaybackVerdict>>> PlaybackAccessOverDevices::reportPlaying() {
    auto heartbeat = m_heartbeat;
    auto access = m_access;
    const auto verdict = co_await heartbeat->call();
    if (!verdict) co_return resultFailure(verdict.failure());
    access->applyVerdict(verdict.value());
    const PlaybackVerdict answer{verdict.value().status == DeviceAccessStatus::blocked};
    co_return Result<std::optional<PlaybackVerdict>>::success(answer);
}

}  // namespace brevlin::devices
