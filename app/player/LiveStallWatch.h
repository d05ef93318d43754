#pragma once
// What the player reads of a live stream on its 1 s tick: a position that stands still while it
// plays (a frozen channel), the lag behind the live edge, and the budget of reconnects, which a
// reconnected stream earns back only with 30 s of play whose position really moves.
//
// Threads: UI thread only. It keeps no timers and calls nothing: the controller asks and acts.

#include <cstdint>
#include <optional>

namespace brevlin {

class LiveStallWatch {
public:
    static constexpr int kReconnects = 5;

    // One tick's play: true when it brought the play since the last reconnect to 30 s, which
    // earns fresh reconnects.
    bool countPlay(int64_t position, bool moving);
    // True on the 15th tick in a row at one position while the stream should move; counting
    // starts afresh after.
    bool stalled(int64_t position, bool shouldMove);
    // The lag behind the live edge at this tick, 0 once caught up; none on the tick that sets the
    // first anchor.
    std::optional<int64_t> lag(int64_t position, int64_t now);
    // A new open: the detector starts from nothing.
    void reset();

    // The pause before the next reconnect (1, 2, 4, 8, 8 s), or none once they are used up.
    std::optional<int64_t> nextReconnectDelayMs();
    void resetReconnects() { m_reconnectAttempts = 0; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    // A reconnected stream started: its play counts from here.
    void reconnectedStreamStarted() {
        if (m_reconnectAttempts > 0) m_playedSinceReconnect = 0;
    }
    void stopCountingPlay() { m_playedSinceReconnect.reset(); }

private:
    std::optional<int64_t> m_lastTickPosition;
    int m_samePositionTicks = 0;
    std::optional<int64_t> m_lagAnchorPosition, m_lagAnchorTime;
    int m_reconnectAttempts = 0;
    // Play time since a reconnected stream started, counted from its moving position: a reopen
    // that only replays the seconds its server still holds and freezes again plays no 30 s.
    std::optional<int64_t> m_playedSinceReconnect;
};

}  // namespace brevlin
