/*
 * Sends playback heartbeats, passes their device verdicts on and remembers the time and outcome of
 * the last one. prefetch runs the same check early, and takePrefetched hands that task over once.
 * The object can be closed or destroyed during an await, so members are touched again only after
 * testing for both.
 */
#include "app/player/PlaybackAccessCheck.h"

#include <QPointer>

namespace brevlin {

PlaybackAccessCheck::PlaybackAccessCheck(std::shared_ptr<ReportPlaybackHeartbeat> heartbeat,
                                         std::shared_ptr<DeviceAccessController> deviceAccess,
                                         std::shared_ptr<GuestModeTest> guestMode, std::shared_ptr<FeatureFlagSource> flags,
                                         std::shared_ptr<Clock> clock)
    : m_heartbeat(std::move(heartbeat)),
      m_deviceAccess(std::move(deviceAccess)),
      m_guestMode(std::move(guestMode)),
      m_flags(std::move(flags)),
      m_clock(std::move(clock)) {}

// Without a flag source nothing is refused, even on a blocked verdict.
bool PlaybackAccessCheck::refuses(const std::optional<PlaybackAccess> &a) const {
    return a && a->device && a->device->status == DeviceAccessStatus::blocked && m_flags &&
           m_flags->isEnabled(QString::fromUtf8("device_limit_enabled"));
}

bool PlaybackAccessCheck::hasRecentPass() const {
    return m_lastVerdictAt && !m_lastVerdictBlocked && now() - *m_lastVerdictAt < 60'000'000;
}

QCoro::Task<std::optional<PlaybackAccess>> PlaybackAccessCheck::check() {
    if (!m_heartbeat) co_return std::nullopt;
    QPointer self(this);
    // The local copy keeps the heartbeat alive during the await if this object goes away.
    auto heartbeat = m_heartbeat;
    auto r = co_await heartbeat->call();
    if (!self || m_closed || r.isFailure() || !r.value()) co_return std::nullopt;
    const PlaybackAccess access = *r.value();
    if (access.device && m_deviceAccess) m_deviceAccess->applyVerdict(*access.device);
    m_lastVerdictAt = now();
    // An answer without a device verdict counts as a pass.
    m_lastVerdictBlocked = access.device && access.device->status == DeviceAccessStatus::blocked;
    co_return access;
}

QCoro::Task<std::optional<PlaybackAccess>> PlaybackAccessCheck::prefetchStep() {
    QPointer self(this);
    bool guest = false;
    if (m_guestMode) {
        auto g = m_guestMode;
        auto r = co_await g->isGuestModeActive();
        if (!self || m_closed) co_return std::nullopt;
        // A failed guest test reads as not a guest, so the heartbeat still goes out.
        guest = r.isSuccess() && r.value();
    }
    if (guest) co_return std::nullopt;
    {
        auto awaited = co_await check();
        co_return awaited;
    }
}

void PlaybackAccessCheck::prefetch() {
    if (m_closed || m_prefetched || hasRecentPass()) return;
    // Age counts from the start of the heartbeat, not from its answer.
    m_prefetchedAt = now();
    m_prefetched = SharedTask<std::optional<PlaybackAccess>>(prefetchStep());
}

std::optional<SharedTask<std::optional<PlaybackAccess>>> PlaybackAccessCheck::takePrefetched() {
    std::optional<SharedTask<std::optional<PlaybackAccess>>> taken;
    if (m_prefetched && m_prefetchedAt && now() - *m_prefetchedAt <= 59'999'999) taken = *m_prefetched;
    // Cleared even when too old to hand over, since prefetch starts nothing while a task is held.
    m_prefetched.reset();
    m_prefetchedAt.reset();
    return taken;
}

}  // namespace brevlin
