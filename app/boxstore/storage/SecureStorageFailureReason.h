#pragma once
// Why protected storage failed: it is unavailable, or the box key it holds is corrupt.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class SecureStorageFailureReason { unavailable, corruptKey };
BREVLIN_ENUM_NAMES(SecureStorageFailureReason, "SecureStorageFailureReason", "unavailable", "corruptKey");

}  // namespace brevlin
