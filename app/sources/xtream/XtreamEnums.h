#pragma once
// The closed sets of the Xtream client: the outcome of probing a panel address, and the payload
// type, reading mode and background-parsing mode of the lenient reader (each with the one value
// the program uses).

#include "app/core/EnumNames.h"

namespace brevlin {

enum class XtreamProbeOutcome { ok, badAuth, unreachable };
BREVLIN_ENUM_NAMES(XtreamProbeOutcome, "XtreamProbeOutcome", "ok", "badAuth", "unreachable");

enum class ParsePayloadType { json };
BREVLIN_ENUM_NAMES(ParsePayloadType, "ParsePayloadType", "json");

enum class ParseMode { lenient };
BREVLIN_ENUM_NAMES(ParseMode, "ParseMode", "lenient");

enum class BackgroundParsingMode { Auto };
BREVLIN_ENUM_NAMES(BackgroundParsingMode, "BackgroundParsingMode", "auto");

}  // namespace brevlin
