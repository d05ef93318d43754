#pragma once
// The player's door to the device limit (app/core/seams/PlaybackAccess.h) over the playback
// heartbeat and the process-wide DeviceAccessController. Building it builds the controller, which
// subscribes to the auth events: the player's construction alone starts the device checks.

#include "app/core/seams/PlaybackAccess.h"
#include "app/identity/devices/DeviceAccessController.h"

namespace brevlin::devices {

class PlaybackAccessOverDevices final : public PlaybackAccessGate {
public:
    PlaybackAccessOverDevices(std::shared_ptr<ReportPlaybackHeartbeat> heartbeat, std::shared_ptr<DeviceAccessController> access,
                              std::function<bool()> deviceLimitEnabled)
        : m_heartbeat(std::move(heartbeat)), m_access(std::move(access)), m_enabled(std::move(deviceLimitEnabled)) {}

    QCoro::Task<Result<std::optional<PlaybackVerdict>>> reportPlaying() override;
    bool deviceLimitEnabled() const override { return !m_enabled || m_enabled(); }

private:
    std::shared_ptr<ReportPlaybackHeartbeat> m_heartbeat;
    std::shared_ptr<DeviceAccessController> m_access;
    std::function<bool()> m_enabled;
};

}  // namespace brevlin::devices
