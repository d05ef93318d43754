/*
 * Extends the last reported position by monotonic time and sleeps until the next cue boundary.
 * sync and setCues store their input and then call update, which picks the cue, emits when its
 * index changes and arms a single timer that calls update again.
 */
#include "app/player/subtitles/SubtitleClock.h"

#include <algorithm>

namespace brevlin {

SubtitleClock::SubtitleClock(std::shared_ptr<Clock> clock, QObject *parent) : QObject(parent), m_clock(std::move(clock)) {}

int64_t SubtitleClock::time() const { return m_running ? m_base + (m_clock->monotonicMicros() - m_startedAt) : m_base; }

void SubtitleClock::sync(int64_t position, bool playing, bool buffering) {
    const bool running = playing && !buffering;
    const int64_t ahead = time() - position;
    // A report up to 300 ms behind the running clock is ignored, so time does not step back: 10.2
    // s against a reported 10.0 s runs on.
    const bool keep = running && m_running && ahead >= 0 && ahead <= 300'000;
    if (!keep) {
        m_base = position;
        m_startedAt = m_clock->monotonicMicros();
    }
    m_running = running;
    update();
}

void SubtitleClock::setCues(std::vector<SubtitleCue> cues, bool active, int64_t delay) {
    m_cues = std::move(cues);
    m_active = active;
    m_delay = delay;
    update();
}

QString SubtitleClock::shownText() const {
    if (!m_active || m_shown < 0 || size_t(m_shown) >= m_cues.size()) return {};
    return m_cues[size_t(m_shown)].text;
}

void SubtitleClock::update() {
    const int64_t now = time();
    const int index = m_active ? findActiveCue(m_cues, now, m_delay) : -1;
    if (index != m_shown) {
        m_shown = index;
        emit shownChanged();
    }
    m_timer.reset();
    if (!m_active || !m_running) return;
    if (auto next = nextCueBoundary(m_cues, now, m_delay)) {
        // The division drops the fraction, so 1 ms is added to wake after the boundary: 2,500 µs
        // waits 3 ms.
        const int64_t waitMs = std::max<int64_t>(0, *next - now) / 1000 + 1;
        m_timer = m_clock->schedule(std::chrono::milliseconds(waitMs), false, [this] { update(); });
    }
}

}  // namespace brevlin
