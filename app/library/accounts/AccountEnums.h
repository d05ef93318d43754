#pragma once
// The closed sets of the accounts screens: the account form's input mode and the home screen's
// line notice.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class AccountInputMode { manual, m3u };
BREVLIN_ENUM_NAMES(AccountInputMode, "AccountInputMode", "manual", "m3u");

enum class LineNoticeKind { expired, expiresToday, expiresSoon };
BREVLIN_ENUM_NAMES(LineNoticeKind, "LineNoticeKind", "expired", "expiresToday", "expiresSoon");

}  // namespace brevlin
