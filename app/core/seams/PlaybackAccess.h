#pragma once
// How the player meets the device limit without knowing identity: it reports its playback (the
// device-session heartbeat with "playing" true) and learns whether this device is blocked. The
// implementation hands every verdict, with the user's active devices, to the process-wide
// device-access state itself, so the device-limit screen shows what the player's report brought.
// Registered by identity; unregistered, the player plays without device checks. UI thread only.

#include "app/core/Async.h"
#include "app/core/Result.h"

#include <optional>

namespace brevlin {

struct PlaybackVerdict {
    bool blocked = false;
    bool operator==(const PlaybackVerdict &) const = default;
};

class PlaybackAccessGate {
public:
    virtual ~PlaybackAccessGate() = default;
    // A failure when the report failed; none when its answer carried no verdict.
    virtual QCoro::Task<Result<std::optional<PlaybackVerdict>>> reportPlaying() = 0;
    // The remote flag "device_limit_enabled": only then does a blocked verdict stop playback.
    virtual bool deviceLimitEnabled() const = 0;
};

}  // namespace brevlin
