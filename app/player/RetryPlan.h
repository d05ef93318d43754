#pragma once
// The retry plan of one open: where the cursor stands over the candidate addresses, decoder modes
// and rounds, the budget of attempts, the rate-limit retries that stay on their address, and the
// wait before the next attempt.
//
// Threads: UI thread only. The wait runs on the injected Clock; cancelWait (or destruction of
// the timer with the plan) ends a pending wait at once.

#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/player/FailurePlan.h"

#include <chrono>
#include <memory>
#include <optional>

namespace brevlin {

class RetryPlan {
public:
    static constexpr int kRounds = 2;

    explicit RetryPlan(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}

    // A new open over `candidates` addresses: a fresh budget; the cursor starts over unless a
    // reconnect keeps it. A decoder switch doubles the plan.
    void begin(int candidates, bool decoderSwitch, bool keepCursor);

    struct Step {
        bool sameAddress = false;  // a rate-limited attempt tries its address again
        std::chrono::milliseconds delay{0};
    };
    // The next attempt after errorText; none once the budget is spent.
    std::optional<Step> next(const QString &errorText);
    // Moves the plan on by the step after its wait; false when the plan is used up.
    bool take(const Step &step);
    QCoro::Task<void> wait(std::chrono::milliseconds delay);
    void cancelWait();

    // Retries as the screen counts them.
    int total() const { return std::max(1, kRounds * m_candidates * variants()); }
    int attempt() const { return std::min(m_attempts, total()); }
    int attemptCap() const { return m_attemptCap; }
    RetryCursor &cursor() { return m_cursor; }
    const RetryCursor &cursor() const { return m_cursor; }

private:
    int variants() const { return m_decoderSwitch ? 2 : 1; }

    std::shared_ptr<Clock> m_clock;
    int m_candidates = 0;
    bool m_decoderSwitch = false;
    RetryCursor m_cursor;
    int m_attempts = 0, m_attemptCap = 0, m_rateLimitRetries = 0;
    std::unique_ptr<TimerHandle> m_delayTimer;
    std::optional<Completion> m_delayWaiter;
};

}  // namespace brevlin
