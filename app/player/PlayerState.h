/*
 * Gathers what the player shows into one plain value that can be copied and compared as a whole,
 * with defaults describing a player that has nothing loaded.
 */
#pragma once
// The player's immutable state: everything the player screens show. Durations in microseconds.

#include "app/player/engine/PlaybackBackend.h"

#include <QString>
#include <optional>

namespace brevlin {

enum class VideoFit { contain, cover, fill, fitWidth, fitHeight };

struct PlayerState {
    int64_t position = 0;
    int64_t duration = 0;
    bool playing = false;
    bool completed = false;
    bool buffering = false;
    TrackLists tracks;
    TrackSelection track;
    VideoFit fit = VideoFit::contain;
    bool controlsVisible = true;
    QString errorMessage;
    bool isLive = false;
    int64_t lag = 0;
    // Empty while no scrub position is set, which keeps it distinct from a scrub to 0.
    std::optional<int64_t> scrubPosition;
    int seekFlashCount = 0;
    int64_t seekFlashOffset = 0;
    int volume = 100;
    bool fullscreen = false;
    bool pointerVisible = true;
    bool deviceBlocked = false;
    bool reconnecting = false;
    bool audioOnly = false;
    int retryAttempt = 0;
    int retryTotal = 0;
    double speed = 1.0;
    int sleepTimerMinutes = 0;

    // Compares each field, so a newly added one takes part without further code.
    bool operator==(const PlayerState &) const = default;
};

}  // namespace brevlin
