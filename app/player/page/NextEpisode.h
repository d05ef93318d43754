#pragma once
// Up next: the decision taken on every player state while an episode of a series plays, and the
// card's published value. Durations in microseconds.

#include "app/player/PlayerEnums.h"

#include <cstdint>

namespace brevlin {

struct NextEpisodeState {
    NextEpisodeStage stage = NextEpisodeStage::hidden;
    int seconds = 0;  // 1 .. 10 in the countdown stage, else 0
    bool operator==(const NextEpisodeState &) const = default;
};

struct NextEpisodeFlags {
    bool dismissed = false;  // the user cancelled the card for the current item
    bool advanced = false;   // the move to the next item was made for the current item
    bool operator==(const NextEpisodeFlags &) const = default;
};

struct NextEpisodeDecision {
    NextEpisodeStep step = NextEpisodeStep::keep;
    NextEpisodeStage stage = NextEpisodeStage::hidden;  // with show only
    int seconds = 0;                                     // with show only
    bool operator==(const NextEpisodeDecision &) const = default;
};

// May clear both flags (a new item has begun, or the card went away by position).
NextEpisodeDecision decideNextEpisode(NextEpisodeFlags &flags, bool completed, int64_t duration, bool hasError,
                                      bool eligible, int64_t position);

}  // namespace brevlin
