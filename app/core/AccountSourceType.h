#pragma once
// The kind of an IPTV account, stored by name ("xtream", "m3u", "stalker"). The account records
// keep and parse it (parseAccountSourceType, xtream as the fallback); it sits in the core because
// the start-up's account seam (seams/StartupSeams.h) reports it too.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class AccountSourceType { xtream, m3u, stalker };
BREVLIN_ENUM_NAMES(AccountSourceType, "AccountSourceType", "xtream", "m3u", "stalker");

}  // namespace brevlin
