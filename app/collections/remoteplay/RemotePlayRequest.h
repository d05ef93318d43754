#pragma once
// What a TV is asked to play, and its JSON form: the payload of a play-on-TV command, built by
// the detail screen and the player, read back by the device that claims the command.

#include "app/collections/remoteplay/RemotePlayEnums.h"
#include "app/core/Json.h"
#include "app/core/Result.h"

#include <chrono>
#include <optional>

namespace brevlin {

struct RemotePlayRequest {
    RemotePlayContentType kind = RemotePlayContentType::movie;
    QString accountId;
    QString streamId;  // movie stream id, episode id or channel stream id
    std::optional<QString> seriesId;
    QString containerExtension;
    std::optional<int> seasonNumber;
    std::optional<int> episodeNumber;
    QString title;
    std::optional<QString> imageUrl;
    std::optional<QString> channelKey;
    std::optional<std::chrono::microseconds> startPosition;
    std::optional<bool> wasPlaying;
    std::optional<QString> audioLanguage;
    std::optional<QString> subtitleLanguage;
    bool subtitlesOff = false;

    bool operator==(const RemotePlayRequest &) const = default;

    // Keys in a fixed order, each only when it carries something ("subtitles_off" only when true).
    Json toJson() const;
    // None when the value is not a request (not an object, an unknown type, ids that are not
    // texts); a failure when a known key holds a value of the wrong type or a number no integer
    // can hold.
    static Result<std::optional<RemotePlayRequest>> fromJson(const Json &value);
};

}  // namespace brevlin
