/*
 * Adds up playing time in 5 s ticks and stall time from buffering changes, and sends both out as
 * named events with the item's parameters. Ticks and buffering changes feed the counters between
 * begin and endPeriod, which reports what is left and clears it for the next period. The start
 * latency runs apart from that: begin leaves its start mark alone.
 */
#include "app/player/WatchReport.h"

namespace brevlin {

WatchReport::WatchReport(std::shared_ptr<Clock> clock, Log log, std::function<Json()> itemParams)
    : m_clock(std::move(clock)), m_log(std::move(log)), m_itemParams(std::move(itemParams)) {}

void WatchReport::begin() {
    m_watchedSecs = m_heartbeatSecs = m_accessTickSecs = 0;
    m_meaningfulSent = false;
    m_rebufferCount = 0;
    m_stallTotal = 0;
    m_bufferingSince.reset();
}

bool WatchReport::tick(bool guest) {
    m_watchedSecs += 5;
    m_heartbeatSecs += 5;
    if (!guest) m_accessTickSecs += 5;
    // Reached on the sixth tick of a period, and sent once until begin or endPeriod clears the
    // flag.
    if (!m_meaningfulSent && m_watchedSecs >= 30) {
        m_meaningfulSent = true;
        m_log(QString::fromUtf8("watch_meaningful"), m_itemParams());
    }
    if (m_heartbeatSecs >= 60) logHeartbeat();
    if (guest || m_accessTickSecs < 60) return false;
    m_accessTickSecs = 0;
    return true;
}

void WatchReport::buffering(bool buffering) {
    // A repeated state changes nothing, so a stall runs from its first true to the next false.
    if (!buffering && m_bufferingSince) {
        ++m_rebufferCount;
        m_stallTotal += now() - *std::exchange(m_bufferingSince, std::nullopt);
    } else if (buffering && !m_bufferingSince) {
        m_bufferingSince = now();
    }
}

void WatchReport::logHeartbeat() {
    if (m_heartbeatSecs == 0) return;
    Json p = m_itemParams();
    p["elapsed_sec"] = std::exchange(m_heartbeatSecs, 0);
    m_log(QString::fromUtf8("watch_heartbeat"), p);
}

void WatchReport::logRebuffer() {
    // A stall still open is closed here and counted in the period that ends.
    if (m_bufferingSince) {
        ++m_rebufferCount;
        m_stallTotal += now() - *std::exchange(m_bufferingSince, std::nullopt);
    }
    if (m_rebufferCount > 0) {
        Json p = m_itemParams();
        p["count"] = m_rebufferCount;
        p["total_stall_ms"] = m_stallTotal / 1000;
        m_log(QString::fromUtf8("player_rebuffer"), p);
    }
    m_rebufferCount = 0;
    m_stallTotal = 0;
}

void WatchReport::endPeriod(int64_t duration) {
    logHeartbeat();
    if (m_watchedSecs > 0) {
        Json p = m_itemParams();
        p["watched_sec"] = m_watchedSecs;
        p["duration_sec"] = duration / 1'000'000;
        m_log(QString::fromUtf8("watch_complete"), p);
    }
    logRebuffer();
    m_watchedSecs = 0;
    m_meaningfulSent = false;
}

void WatchReport::logStartLatency(bool success, std::optional<StreamType> contentType) {
    if (!m_openStartedAt) return;
    // Taking the mark out makes a second call for the same open log nothing.
    const int64_t started = *std::exchange(m_openStartedAt, std::nullopt);
    Json p = Json::object();
    if (contentType) p["content_type"] = toStd(toName(*contentType));
    else p["content_type"] = nullptr;
    p["latency_ms"] = (now() - started) / 1000;
    p["success"] = success;
    m_log(QString::fromUtf8("playback_start_latency"), p);
}

}  // namespace brevlin
