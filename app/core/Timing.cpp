/*
 * Builds a minute tick, a throttle and a debouncer on Clock timers; each owner holds its timer
 * handle and resets it to stop the timer.
 */
#include "app/core/Timing.h"

namespace brevlin {

int MinuteClock::addListener(std::function<void()> listener) {
    const int id = ++m_nextId;
    m_listeners.emplace(id, std::move(listener));
    if (!m_timer) {
        m_now = m_clock->now();
        m_timer = m_clock->schedule(std::chrono::seconds(60), true, [this] {
            m_now = m_clock->now();
            // A listener that adds or removes others would change the map under the loop; one
            // removed mid-tick still gets this call.
            auto copy = m_listeners;
            for (auto &[_, l] : copy) l();
        });
    }
    return id;
}

void MinuteClock::removeListener(int id) {
    m_listeners.erase(id);
    if (m_listeners.empty()) m_timer.reset();
}

bool RefreshThrottle::shouldRun() const {
    if (!m_lastRun) return true;
    return m_clock->monotonicMicros() - *m_lastRun >= m_intervalMicros;
}

void Debouncer::run(std::function<void()> action) {
    m_pending.reset();
    m_pending = m_clock->schedule(m_delay, false, [this, action = std::move(action)] {
        auto keep = std::move(m_pending);  // the action may schedule again
        action();
    });
}

}  // namespace brevlin
