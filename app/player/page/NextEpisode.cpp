/*
 * Turns one player state into a step for the up-next card. Error, eligibility, short duration,
 * completion and remaining time are tested in that order and the first match wins, with the
 * caller's flags as the sole memory between calls.
 */
#include "app/player/page/NextEpisode.h"

#include <algorithm>

namespace brevlin {

NextEpisodeDecision decideNextEpisode(NextEpisodeFlags &flags, bool completed, int64_t duration, bool hasError,
                                      bool eligible, int64_t position) {
    constexpr int64_t kSecond = 1'000'000;
    auto clear = [&] { flags = NextEpisodeFlags{}; };
    if (hasError) return {NextEpisodeStep::hide};
    if (!eligible) {
        clear();
        return {NextEpisodeStep::hide};
    }
    if (!completed && position < 3 * kSecond) clear();
    const bool anyFlag = flags.dismissed || flags.advanced;
    // A zero duration also ends here, so the remaining time below is computed for 300 s or more.
    if (duration < 300 * kSecond)
        return {completed && !anyFlag ? NextEpisodeStep::startFallback : NextEpisodeStep::keep};
    if (completed) return {NextEpisodeStep::advance};
    const int64_t remaining = duration - position;
    if (remaining <= 0) return {NextEpisodeStep::advance};
    if (remaining > 60 * kSecond) {
        clear();
        return {NextEpisodeStep::hide};
    }
    if (anyFlag) return {NextEpisodeStep::keep};
    // Rounded down but at least 1: 9.5 s left shows 9, 0.4 s left shows 1.
    if (remaining <= 10 * kSecond)
        return {NextEpisodeStep::show, NextEpisodeStage::countdown, int(std::clamp<int64_t>(remaining / kSecond, 1, 10))};
    return {NextEpisodeStep::show, NextEpisodeStage::compact, 0};
}

}  // namespace brevlin
