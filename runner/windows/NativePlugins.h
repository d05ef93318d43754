#pragma once
// The native plug-ins the host window registers with the engine, in the order of registration.

#include <array>

namespace brevlin::runner {

inline constexpr std::array<const char *, 10> kNativePlugins = {
    "deep_links",        "connectivity",      "firebase_core",   "protected_storage", "media_engine_libraries",
    "video_texture",     "screen_brightness", "screen_geometry", "url_launcher",      "window_manager",
};

}  // namespace brevlin::runner
