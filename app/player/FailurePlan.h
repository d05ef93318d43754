#pragma once
// Failure classes of engine error texts, the retry plan over candidate addresses, decoder modes
// and rounds, the wait before each retry, and the codes of final failures.
//
// Every test works on the normalised text (stream addresses removed, lower case), so words inside
// an address ("404" in a path, a host called "timeout") never count.

#include "app/player/PlayerEnums.h"
#include "app/records/ContentTypes.h"

#include <QString>
#include <chrono>
#include <optional>

namespace brevlin {

// What analytics receive ("credentials_rejected", ...).
QString failureReason(PlayerFailureCode code);
// The localisation key shown ("player_error_credentials_rejected", ...).
QString failureMessageKey(PlayerFailureCode code);
PlayerFailureCode failureCodeFor(PlaybackFailureClass cls);

QString normalizeErrorText(const QString &text);
// `word` as a whole word of an already normalised text.
bool containsWord(const QString &normalised, const QString &word);
PlaybackFailureClass classifyFailure(const QString &text);
bool isRateLimited(const QString &text);
// The Retry-After seconds named in the raw text; none when absent or not a representable int.
std::optional<std::chrono::seconds> retryAfter(const QString &text);
std::chrono::milliseconds retryDelay(const QString &text, int sameAddressRetry);

// Engine-log tests of the retry driver.
bool isIgnorableEngineText(const QString &normalised);
bool isSourceFailure(const QString &normalised);
bool isDecoderFailure(const QString &normalised);

struct RetryCursor {
    int candidateIndex = 0;
    int round = 0;
    bool hwdecAuto = true;

    // The next step of the plan; none when it is used up.
    std::optional<RetryCursor> advance(int rounds, bool decoderSwitchAllowed, int candidateCount) const;
    bool operator==(const RetryCursor &) const = default;
};

}  // namespace brevlin
