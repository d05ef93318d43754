/*
 * Turns the position of each tick into answers on play, freezing and lag, all in microseconds, and
 * hands out reconnect pauses. Within a tick countPlay has to run before stalled: it measures
 * against the position stalled stored last, and would see no movement afterwards. reset clears the
 * position and the lag anchor but keeps the reconnect count and the play counted so far.
 */
#include "app/player/LiveStallWatch.h"

#include <algorithm>

namespace brevlin {

namespace {
constexpr int64_t kSecond = 1'000'000;
}

bool LiveStallWatch::countPlay(int64_t position, bool moving) {
    if (!m_playedSinceReconnect || !m_lastTickPosition || position <= *m_lastTickPosition || !moving) return false;
    // A jump counts as one tick's worth.
    *m_playedSinceReconnect += std::min(position - *m_lastTickPosition, 2 * kSecond);
    if (*m_playedSinceReconnect < 30 * kSecond) return false;
    m_playedSinceReconnect.reset();
    m_reconnectAttempts = 0;
    return true;
}

bool LiveStallWatch::stalled(int64_t position, bool shouldMove) {
    if (m_lastTickPosition && *m_lastTickPosition == position && shouldMove) {
        if (++m_samePositionTicks < 15) return false;
        m_samePositionTicks = 0;
        return true;
    }
    // A stream that should not move lands here too, so a pause restarts the count.
    m_lastTickPosition = position;
    m_samePositionTicks = 0;
    return false;
}

std::optional<int64_t> LiveStallWatch::lag(int64_t position, int64_t now) {
    if (!m_lagAnchorTime) {
        m_lagAnchorPosition = position;
        m_lagAnchorTime = now;
        return std::nullopt;
    }
    // Anchored at position 10 s and time 100 s, position 12 s at time 105 s lags 3 s; reaching 15
    // s moves the anchor.
    const int64_t expected = *m_lagAnchorPosition + (now - *m_lagAnchorTime);
    if (position < expected) return expected - position;
    m_lagAnchorPosition = position;
    m_lagAnchorTime = now;
    return 0;
}

void LiveStallWatch::reset() {
    m_samePositionTicks = 0;
    m_lastTickPosition.reset();
    m_lagAnchorPosition = 0;
    m_lagAnchorTime.reset();
}

std::optional<int64_t> LiveStallWatch::nextReconnectDelayMs() {
    if (m_reconnectAttempts >= kReconnects) return std::nullopt;
    const int64_t delay = std::min<int64_t>(int64_t(1) << m_reconnectAttempts, 8);
    ++m_reconnectAttempts;
    return delay * 1000;
}

}  // namespace brevlin
