#pragma once
// The closed sets of the player: failure classes and codes, the up-next decision and card stage,
// the rows of the in-player settings sheet and the picture-in-picture actions. NextEpisodeStep's
// index is the decision (0 hides the card, 1 shows it, 2 changes nothing, 3 plays the next
// episode, 4 starts the fallback countdown); PictureInPictureAction is looked up by name in order.

#include "app/core/EnumNames.h"

namespace brevlin {

// certificateRejected: the stream's TLS certificate failed verification (streams are verified).
enum class PlaybackFailureClass { credentialsRejected, contentUnavailable, transientNetwork, codecIncompatible, certificateRejected, unknown };
BREVLIN_ENUM_NAMES(PlaybackFailureClass, "PlaybackFailureClass", "credentialsRejected", "contentUnavailable", "transientNetwork", "codecIncompatible", "certificateRejected", "unknown");

enum class NextEpisodeStep { hide, show, keep, advance, startFallback };
BREVLIN_ENUM_NAMES(NextEpisodeStep, "NextEpisodeStep", "hide", "show", "keep", "advance", "startFallback");

enum class PictureInPictureAction { togglePlayback, rewind, forward, pause };
BREVLIN_ENUM_NAMES(PictureInPictureAction, "PictureInPictureAction", "togglePlayback", "rewind", "forward", "pause");

enum class PlayerFailureCode { missingParams, noAccount, sourceUnavailable, credentialsRejected, contentUnavailable, transientNetwork, codecIncompatible, playbackFailed, streamLost, certificateRejected };
BREVLIN_ENUM_NAMES(PlayerFailureCode, "PlayerFailureCode", "missingParams", "noAccount", "sourceUnavailable", "credentialsRejected", "contentUnavailable", "transientNetwork", "codecIncompatible", "playbackFailed", "streamLost", "certificateRejected");

enum class NextEpisodeStage { hidden, compact, countdown };
BREVLIN_ENUM_NAMES(NextEpisodeStage, "NextEpisodeStage", "hidden", "compact", "countdown");

enum class PlayerSetting { speed, sleepTimer, subtitleSize, subtitleBackground, autoPlayNext, streamInfo };
BREVLIN_ENUM_NAMES(PlayerSetting, "_PlayerSetting", "speed", "sleepTimer", "subtitleSize", "subtitleBackground", "autoPlayNext", "streamInfo");

}  // namespace brevlin
