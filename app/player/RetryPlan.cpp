/*
 * Decides whether, when and where a failed open is tried again. next() spends one attempt and
 * proposes a step, wait() delays it, and take() commits it by moving the cursor or counting a
 * rate-limit retry; begin() must come first to set the budget.
 */
#include "app/player/RetryPlan.h"

namespace brevlin {

void RetryPlan::begin(int candidates, bool decoderSwitch, bool keepCursor) {
    if (!keepCursor) m_cursor = RetryCursor{};
    m_candidates = candidates;
    m_decoderSwitch = decoderSwitch;
    m_attempts = 0;
    m_rateLimitRetries = 0;
    // Three candidates with a decoder switch give 3 * 2 * 2 + 3 = 15 attempts; the extra three
    // leave room for rate-limit retries.
    m_attemptCap = candidates * kRounds * variants() + 3;
    cancelWait();
}

std::optional<RetryPlan::Step> RetryPlan::next(const QString &errorText) {
    if (++m_attempts > m_attemptCap) return std::nullopt;
    Step step;
    step.sameAddress = isRateLimited(errorText) && m_rateLimitRetries < 3;
    step.delay = retryDelay(errorText, step.sameAddress ? m_rateLimitRetries + 1 : 0);
    return step;
}

bool RetryPlan::take(const Step &step) {
    if (step.sameAddress) {
        ++m_rateLimitRetries;
        return true;
    }
    m_rateLimitRetries = 0;
    auto next = m_cursor.advance(kRounds, m_decoderSwitch, m_candidates);
    if (!next) return false;
    m_cursor = *next;
    return true;
}

QCoro::Task<void> RetryPlan::wait(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) co_return;
    cancelWait();
    Completion waiter;
    m_delayWaiter = waiter;
    m_delayTimer = m_clock->schedule(delay, false, [this] { cancelWait(); });
    co_await waiter;
}

void RetryPlan::cancelWait() {
    m_delayTimer.reset();
    // Emptied before completing, so a coroutine resumed by complete() finds no old waiter here.
    if (m_delayWaiter) std::exchange(m_delayWaiter, std::nullopt)->complete();
}

}  // namespace brevlin
