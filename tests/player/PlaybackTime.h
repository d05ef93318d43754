#pragma once
// Playback positions and durations are counted in microseconds.

#include <cstdint>

namespace brevlin {

inline constexpr int64_t kSec = 1'000'000;

}  // namespace brevlin
