#pragma once
// The player's device-access check: the playback heartbeat that reports this device as playing,
// the last verdict it brought (a recent pass spares the next check) and the heartbeat started
// ahead of a start.
//
// Threads: UI thread only. Lifetime: close() makes every later answer change nothing; a
// heartbeat still running after close or destruction returns none.

#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/player/PlayerServices.h"

#include <QObject>
#include <memory>
#include <optional>

namespace brevlin {

class PlaybackAccessCheck : public QObject {
public:
    PlaybackAccessCheck(std::shared_ptr<ReportPlaybackHeartbeat> heartbeat, std::shared_ptr<DeviceAccessController> deviceAccess,
                        std::shared_ptr<GuestModeTest> guestMode, std::shared_ptr<FeatureFlagSource> flags,
                        std::shared_ptr<Clock> clock);

    // One heartbeat: its device verdict goes to the device-access state and is remembered here.
    QCoro::Task<std::optional<PlaybackAccess>> check();
    // Starts a heartbeat for a signed-in user ahead of the next start; none while one is pending
    // or a recent pass spares it.
    void prefetch();
    // The prefetched heartbeat, when it is fresh enough to stand for this start; clears it.
    std::optional<SharedTask<std::optional<PlaybackAccess>>> takePrefetched();
    // A pass seen less than 60 s ago.
    bool hasRecentPass() const;
    // A blocked verdict while the device limit is switched on.
    bool refuses(const std::optional<PlaybackAccess> &access) const;
    void close() { m_closed = true; }

private:
    int64_t now() const { return m_clock->monotonicMicros(); }
    QCoro::Task<std::optional<PlaybackAccess>> prefetchStep();

    std::shared_ptr<ReportPlaybackHeartbeat> m_heartbeat;
    std::shared_ptr<DeviceAccessController> m_deviceAccess;
    std::shared_ptr<GuestModeTest> m_guestMode;
    std::shared_ptr<FeatureFlagSource> m_flags;
    std::shared_ptr<Clock> m_clock;
    bool m_closed = false;
    std::optional<int64_t> m_lastVerdictAt;
    bool m_lastVerdictBlocked = false;
    std::optional<SharedTask<std::optional<PlaybackAccess>>> m_prefetched;
    std::optional<int64_t> m_prefetchedAt;
};

}  // namespace brevlin
