#pragma once
// The desktop shell's tabs, shown in this order.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class DesktopTab { movies, series, tvChannels, settings };
BREVLIN_ENUM_NAMES(DesktopTab, "DesktopTab", "movies", "series", "tvChannels", "settings");

}  // namespace brevlin
