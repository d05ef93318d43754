/*
 * Timers sit in a map keyed by id and fire only inside advance, which steps both clocks to each
 * due moment in turn. Destroying the handle from schedule cancels its timer.
 */
#include "tests/support/FakeClock.h"

namespace brevlin::test {

class FakeClock::Handle final : public TimerHandle {
public:
    Handle(std::weak_ptr<FakeClock> clock, int id) : m_clock(std::move(clock)), m_id(id) {}
    ~Handle() override {
        if (auto c = m_clock.lock()) c->m_timers.erase(m_id);
    }

private:
    std::weak_ptr<FakeClock> m_clock;
    int m_id;
};

std::unique_ptr<TimerHandle> FakeClock::schedule(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) {
    const int id = ++m_nextId;
    const int64_t d = delay.count() * 1000;
    // A repeat of 0 ms gets a period of 1 microsecond, since period 0 marks a one-shot.
    m_timers.emplace(id, Timer{m_monotonic + d, repeat ? std::max<int64_t>(d, 1) : 0, std::move(fn)});
    return std::make_unique<Handle>(weak_from_this(), id);
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const int64_t target = m_monotonic + by.count() * 1000;
    while (true) {
        auto next = m_timers.end();
        // The strict comparison lets the lowest id, scheduled first, win a tie.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
        if (next == m_timers.end()) break;
        const int64_t step = next->second.due - m_monotonic;
        m_monotonic = next->second.due;
        m_now = m_now.addMicros(step);
        // Copied, and the entry updated or erased, before the call: fn may drop its own handle,
        // which erases the entry.
        auto fn = next->second.fn;
        if (next->second.period)
            next->second.due += next->second.period;
        else
            m_timers.erase(next);
        fn();
    }
    m_now = m_now.addMicros(target - m_monotonic);
    m_monotonic = target;
}

}  // namespace brevlin::test
