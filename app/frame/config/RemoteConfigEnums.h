#pragma once
// The closed sets of the remote configuration: the update information's status and an
// announcement's severity, read by name from the backend's reply and shown by the gate.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class AppUpdateStatus { none, optional, required };
BREVLIN_ENUM_NAMES(AppUpdateStatus, "AppUpdateStatus", "none", "optional", "required");

enum class AnnouncementSeverity { info, warning, critical };
BREVLIN_ENUM_NAMES(AnnouncementSeverity, "AnnouncementSeverity", "info", "warning", "critical");

}  // namespace brevlin
