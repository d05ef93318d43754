#pragma once
// The player's watch analytics: the playing-time counters of the 5 s tick ("watch_meaningful",
// the minute heartbeat, the device check's minute), the rebuffer count with its stall time, the
// start latency and the end of a watch period.
//
// Threads: UI thread only. Events go out through the injected log function with the item's
// parameters; the caller decides whether there is an item at all.

#include "app/core/Clock.h"
#include "app/core/Json.h"
#include "app/records/ContentTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brevlin {

class WatchReport {
public:
    using Log = std::function<void(const QString &name, Json params)>;
    WatchReport(std::shared_ptr<Clock> clock, Log log, std::function<Json()> itemParams);

    // A new item: every counter from zero.
    void begin();
    // One 5 s tick of playing time; true when a signed-in user's device check is due.
    bool tick(bool guest);
    void buffering(bool buffering);
    // The heartbeat, "watch_complete" and the rebuffer report of the period that ends.
    void endPeriod(int64_t duration);
    void openStarted() { m_openStartedAt = now(); }
    void forgetOpenStart() { m_openStartedAt.reset(); }
    void logStartLatency(bool success, std::optional<StreamType> contentType);

private:
    int64_t now() const { return m_clock->monotonicMicros(); }
    void logHeartbeat();
    void logRebuffer();

    std::shared_ptr<Clock> m_clock;
    Log m_log;
    std::function<Json()> m_itemParams;
    int m_watchedSecs = 0, m_heartbeatSecs = 0, m_accessTickSecs = 0;
    bool m_meaningfulSent = false;
    std::optional<int64_t> m_openStartedAt;
    int m_rebufferCount = 0;
    int64_t m_stallTotal = 0;
    std::optional<int64_t> m_bufferingSince;
};

}  // namespace brevlin
