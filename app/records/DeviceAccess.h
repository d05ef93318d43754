#pragma once
// The device-limit verdict: the identity layer decides it, the player consults it.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class DeviceAccessStatus { unknown, granted, blocked };
BREVLIN_ENUM_NAMES(DeviceAccessStatus, "DeviceAccessStatus", "unknown", "granted", "blocked");

}  // namespace brevlin
