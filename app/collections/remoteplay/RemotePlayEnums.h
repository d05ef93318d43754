#pragma once
// The closed sets of remote play: command states (parsed by name, anything else unknown), the
// request's content kind, how the play-on-TV button is drawn, and the sender's outcome, phase and
// failure kind.

#include "app/core/EnumNames.h"

namespace brevlin {

enum class RemotePlayStatus { pending, received, started, failed, superseded, expired, unknown };
BREVLIN_ENUM_NAMES(RemotePlayStatus, "RemotePlayStatus", "pending", "received", "started", "failed", "superseded", "expired", "unknown");

enum class RemotePlayContentType { movie, series, live };
BREVLIN_ENUM_NAMES(RemotePlayContentType, "RemotePlayContentType", "movie", "series", "live");

enum class PlayOnTvStyle { icon, labelled };
BREVLIN_ENUM_NAMES(PlayOnTvStyle, "PlayOnTvStyle", "icon", "labelled");

enum class RemotePlaySendOutcome { sent, disabled, noTarget, invalidAccount, rateLimited, invalid };
BREVLIN_ENUM_NAMES(RemotePlaySendOutcome, "RemotePlaySendOutcome", "sent", "disabled", "noTarget", "invalidAccount", "rateLimited", "invalid");

enum class RemotePlayPhase { idle, sending, waiting, started, failed };
BREVLIN_ENUM_NAMES(RemotePlayPhase, "RemotePlayPhase", "idle", "sending", "waiting", "started", "failed");

enum class RemotePlayFailureKind { none, generic, disabled, noTarget, notFound, rateLimited, limitReached, noResponse };
BREVLIN_ENUM_NAMES(RemotePlayFailureKind, "RemotePlayFailureKind", "none", "generic", "disabled", "noTarget", "notFound", "rateLimited", "limitReached", "noResponse");

}  // namespace brevlin
