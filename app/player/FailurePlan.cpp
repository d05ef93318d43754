/*
 * Reads engine error texts and decides what a failure means, how long to wait and what to try
 * next. classifyFailure and isRateLimited normalise the text themselves, while the engine-log
 * tests and containsWord expect text that has already been through normalizeErrorText. retryDelay
 * sets the pause before another try of the same address, and RetryCursor::advance moves on to
 * another decoder mode, address or round. For a final failure, failureCodeFor maps the class to a
 * code, from which the analytics reason and message key are looked up. Nothing here keeps state
 * between calls.
 */
#include "app/player/FailurePlan.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace brevlin {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> needles) {
    for (const char *n : needles)
        if (text.contains(QLatin1String(n))) return true;
    return false;
}

struct CodeInfo {
    const char *reason;
    const char *key;
};

CodeInfo infoOf(PlayerFailureCode code) {
    switch (code) {
    case PlayerFailureCode::credentialsRejected: return {"credentials_rejected", "player_error_credentials_rejected"};
    case PlayerFailureCode::contentUnavailable: return {"content_unavailable", "player_error_content_unavailable"};
    case PlayerFailureCode::transientNetwork: return {"transient_network", "player_error_transient_network"};
    case PlayerFailureCode::codecIncompatible: return {"codec_incompatible", "player_error_codec_incompatible"};
    case PlayerFailureCode::certificateRejected: return {"certificate_rejected", "player_error_certificate_rejected"};
    // Shares the return below the switch, which also serves a value outside the enum.
    case PlayerFailureCode::playbackFailed: break;
    case PlayerFailureCode::streamLost: return {"stream_lost", "player_error_stream_lost"};
    case PlayerFailureCode::sourceUnavailable: return {"source_unavailable", "player_error_source_unavailable"};
    case PlayerFailureCode::noAccount: return {"no_account", "player_error_no_account"};
    case PlayerFailureCode::missingParams: return {"missing_params", "player_error_missing_params"};
    }
    return {"playback_failed", "player_error_playback_failed"};
}

}  // namespace

QString failureReason(PlayerFailureCode code) { return QLatin1String(infoOf(code).reason); }
QString failureMessageKey(PlayerFailureCode code) { return QLatin1String(infoOf(code).key); }

// `streamLost`, `sourceUnavailable`, `noAccount` and `missingParams` have no failure class, so
// they never come out of here.
PlayerFailureCode failureCodeFor(PlaybackFailureClass cls) {
    switch (cls) {
    case PlaybackFailureClass::credentialsRejected: return PlayerFailureCode::credentialsRejected;
    case PlaybackFailureClass::contentUnavailable: return PlayerFailureCode::contentUnavailable;
    case PlaybackFailureClass::transientNetwork: return PlayerFailureCode::transientNetwork;
    case PlaybackFailureClass::codecIncompatible: return PlayerFailureCode::codecIncompatible;
    case PlaybackFailureClass::certificateRejected: return PlayerFailureCode::certificateRejected;
    case PlaybackFailureClass::unknown: break;
    }
    return PlayerFailureCode::playbackFailed;
}

QString normalizeErrorText(const QString &text) {
    static const QRegularExpression address(QStringLiteral("\\b\\w+://\\S+"), QRegularExpression::UseUnicodePropertiesOption);
    QString t = text;
    t.replace(address, QStringLiteral(" "));
    return t.toLower();
}

// Word boundaries keep "404" from matching inside "14045" and "pts" from matching inside
// "attempts". The word is escaped, so it is matched literally and not as a pattern.
bool containsWord(const QString &normalised, const QString &word) {
    const QRegularExpression re(QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b"),
                                QRegularExpression::UseUnicodePropertiesOption);
    return re.match(normalised).hasMatch();
}

// The first group that matches wins, so the order decides for a text with signs of several: "403
// forbidden, connection reset" is `credentialsRejected`, not `transientNetwork`. Moving a group
// changes the class of such mixed texts.
PlaybackFailureClass classifyFailure(const QString &text) {
    const QString t = normalizeErrorText(text);
    if (containsAny(t, {"unauthorized", "forbidden", "invalid user", "user does not exist", "account expired",
                        "account disabled", "auth failed", "authentication failed"}) ||
        containsWord(t, QStringLiteral("401")) || containsWord(t, QStringLiteral("403")))
        return PlaybackFailureClass::credentialsRejected;
    if (containsAny(t, {"not found", "moov atom", "invalid data found", "not a valid", "failed to recognize"}) ||
        containsWord(t, QStringLiteral("404")))
        return PlaybackFailureClass::contentUnavailable;
    if (containsAny(t, {"video decoder", "could not open codec", "failed to create", "hwdec", "cannot initialize", "no decoder"}))
        return PlaybackFailureClass::codecIncompatible;
    // Before the network signs: a certificate that fails is no passing trouble, and says so.
    if (t.contains(QLatin1String("certificate"))) return PlaybackFailureClass::certificateRejected;
    if (containsAny(t, {"connection refused", "connection reset", "network is unreachable", "timed out", "timeout", "tcp:",
                        "host lookup", "no address associated"}))
        return PlaybackFailureClass::transientNetwork;
    return PlaybackFailureClass::unknown;
}

bool isRateLimited(const QString &text) {
    const QString t = normalizeErrorText(text);
    return containsWord(t, QStringLiteral("429")) || t.contains(QLatin1String("too many requests"));
}

std::optional<std::chrono::seconds> retryAfter(const QString &text) {
    // Only the form in seconds is read: "Retry-After: 30" gives 30 s, while a header holding a
    // date has no digits right after the colon and gives none.
    static const QRegularExpression re(QStringLiteral("retry-after:\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int seconds = m.captured(1).toInt(&ok);
    // A value past int's range is no value: it reads as absent rather than wrapping around.
    if (!ok || seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

std::chrono::milliseconds retryDelay(const QString &text, int n) {
    using std::chrono::milliseconds;
    // A count of zero or less waits 200 ms whatever the text says.
    if (n <= 0) return milliseconds(200);
    // A wait named by the server replaces the growing delay, even when it is shorter, but is cut
    // to 5 s.
    if (auto after = retryAfter(text)) return std::min<milliseconds>(*after, milliseconds(5000));
    // Doubles from 400 ms: 400, 800, 1600, 3200, then 5000 from the fifth retry on, where 6400 is
    // cut. The shift stops at 8, so a large `n` cannot overflow it.
    milliseconds delay(std::min<int64_t>(400LL << std::min(n - 1, 8), 5000));
    // Raises only the early delays: retries 1 to 3 wait 2000 ms, the fourth keeps its 3200.
    if (isRateLimited(text)) delay = std::max(delay, milliseconds(2000));
    return delay;
}

bool isIgnorableEngineText(const QString &t) {
    return containsAny(t, {"seekable", "packet corrupt", "corrupt packet", "error while decoding", "non-existing pps",
                           "non-existing sps", "invalid nal", "no frame!", "deprecated", "missing reference",
                           "dropped frame"}) ||
           containsWord(t, QStringLiteral("pts")) || containsWord(t, QStringLiteral("dts"));
}

bool isSourceFailure(const QString &t) {
    return containsAny(t, {"failed to recognize", "invalid data found", "moov atom", "text/html", "not a valid",
                           "connection refused", "tcp:"}) ||
           containsWord(t, QStringLiteral("404")) || containsWord(t, QStringLiteral("403")) ||
           containsWord(t, QStringLiteral("401")) || containsWord(t, QStringLiteral("405"));
}

bool isDecoderFailure(const QString &t) {
    return containsAny(t, {"video decoder", "could not open codec", "failed to create", "hwdec", "cannot initialize", "no decoder"});
}

// Tries the other decoder mode first, then the next address, then a new round from the first
// address; each new address starts with `hwdecAuto` on again. With one address, two rounds and
// switching allowed, the steps are round 0 auto, round 0 without hwdec, round 1 auto, round 1
// without hwdec, then none.
std::optional<RetryCursor> RetryCursor::advance(int rounds, bool decoderSwitchAllowed, int candidateCount) const {
    if (candidateCount < 1 || rounds < 1) return std::nullopt;
    if (hwdecAuto && decoderSwitchAllowed) return RetryCursor{candidateIndex, round, false};
    if (candidateIndex + 1 < candidateCount) return RetryCursor{candidateIndex + 1, round, true};
    if (round + 1 < rounds) return RetryCursor{0, round + 1, true};
    return std::nullopt;
}

}  // namespace brevlin
