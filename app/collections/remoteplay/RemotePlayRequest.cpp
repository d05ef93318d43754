/*
 * Converts a play request to JSON and back. toJson writes the fields; fromJson first decides
 * whether the value is a request at all, then reads the optional fields through small helpers that
 * treat a missing key and a null alike. The text, integer and boolean helpers throw ReadError on a
 * value they cannot accept, and fromJson turns that into a failure, so its callers handle three
 * results: a request, none, or a failure. The key names are spelled out in both directions and
 * must be changed together.
 */
#include "app/collections/remoteplay/RemotePlayRequest.h"

#include <cmath>
#include <limits>

namespace brevlin {

namespace {

// Carries the message of a bad optional field up to fromJson, which catches it. It does not derive
// from std::exception, so a handler for that type would not see it.
struct ReadError {
    QString message;
};

std::optional<QString> optionalText(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ReadError{QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key))};
    return fromStd(it->get<std::string>());
}

// A whole number within int's range; a fractional one is truncated toward zero. Anything no int
// can hold is refused here rather than converted.
std::optional<int> optionalInt(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw ReadError{QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key))};
    // Truncation comes before the range check, so 3.9 gives 3 and 2147483647.5 gives 2147483647,
    // while 2147483648 is refused. Converting a double outside int's range would be undefined
    // behaviour.
    const double n = std::trunc(it->get<double>());
    if (!std::isfinite(n) || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw ReadError{QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key))};
    return static_cast<int>(n);
}

std::optional<bool> optionalBool(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) throw ReadError{QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key))};
    return it->get<bool>();
}

// Milliseconds as a duration; anything else (a text, a number no duration can hold) gives none.
std::optional<std::chrono::microseconds> startPositionOf(const Json &object) {
    // An unusable start position does not throw as the other optional fields do: fromJson still
    // returns the request, only without a position.
    const auto it = object.find("start_position_ms");
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double ms = std::trunc(it->get<double>());
    constexpr double limit = double(std::numeric_limits<int64_t>::max() / 1000);
    if (!std::isfinite(ms) || ms < -limit || ms > limit) return std::nullopt;
    // The duration is held in microseconds, so 1500.9 is cut to 1500 ms and returned as 1500000.
    return std::chrono::milliseconds(static_cast<int64_t>(ms));
}

}  // namespace

Json RemotePlayRequest::toJson() const {
    Json out = Json::object();
    out["type"] = toStd(toName(kind));
    out["account_id"] = toStd(accountId);
    out["stream_id"] = toStd(streamId);
    // An optional is written whenever it is set, even to an empty text or to false. The plain
    // strings below have no unset state, so an empty one leaves its key out and reads back as
    // empty.
    if (seriesId) out["series_id"] = toStd(*seriesId);
    if (!containerExtension.isEmpty()) out["container_extension"] = toStd(containerExtension);
    if (seasonNumber) out["season_number"] = *seasonNumber;
    if (episodeNumber) out["episode_number"] = *episodeNumber;
    if (!title.isEmpty()) out["title"] = toStd(title);
    if (imageUrl) out["image_url"] = toStd(*imageUrl);
    if (channelKey) out["channel_key"] = toStd(*channelKey);
    // Whole milliseconds only: 1234567 microseconds is written as 1234 and reads back as 1234000,
    // so a finer position does not compare equal after a round trip.
    if (startPosition) out["start_position_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(*startPosition).count();
    if (wasPlaying) out["was_playing"] = *wasPlaying;
    if (audioLanguage) out["audio_language"] = toStd(*audioLanguage);
    if (subtitleLanguage) out["subtitle_language"] = toStd(*subtitleLanguage);
    if (subtitlesOff) out["subtitles_off"] = true;
    return out;
}

Result<std::optional<RemotePlayRequest>> RemotePlayRequest::fromJson(const Json &value) {
    using Out = Result<std::optional<RemotePlayRequest>>;
    if (!value.is_object()) return Out::success(std::nullopt);
    const Json &type = value.value("type", Json());
    const auto kind = type.is_string() ? fromName<RemotePlayContentType>(fromStd(type.get<std::string>())) : std::nullopt;
    const Json &account = value.value("account_id", Json());
    const Json &stream = value.value("stream_id", Json());
    // A wrong type in one of these three means the value is not a request and gives none; the same
    // mistake in an optional field below gives a failure.
    if (!kind || !account.is_string() || !stream.is_string()) return Out::success(std::nullopt);
    try {
        RemotePlayRequest r;
        r.kind = *kind;
        r.accountId = fromStd(account.get<std::string>());
        r.streamId = fromStd(stream.get<std::string>());
        r.seriesId = optionalText(value, "series_id");
        r.containerExtension = optionalText(value, "container_extension").value_or(QString());
        r.seasonNumber = optionalInt(value, "season_number");
        r.episodeNumber = optionalInt(value, "episode_number");
        r.title = optionalText(value, "title").value_or(QString());
        r.imageUrl = optionalText(value, "image_url");
        r.channelKey = optionalText(value, "channel_key");
        r.startPosition = startPositionOf(value);
        r.wasPlaying = optionalBool(value, "was_playing");
        r.audioLanguage = optionalText(value, "audio_language");
        r.subtitleLanguage = optionalText(value, "subtitle_language");
        r.subtitlesOff = optionalBool(value, "subtitles_off").value_or(false);
        return Out::success(std::move(r));
    } catch (const ReadError &e) {
        return Out::failure(Failure{QStringLiteral("Remote play request: ") + e.message});
    }
}

}  // namespace brevlin
