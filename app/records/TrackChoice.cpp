/*
 * Writes a track choice as a JSON object and reads it back under the same four keys, so a key
 * renamed in one direction must be renamed in the other.
 */
#include "app/records/TrackChoice.h"

namespace brevlin {

namespace {
// An absent language is written as null instead of leaving its key out.
Json textOrNull(const std::optional<QString> &v) { return v ? Json(toStd(*v)) : Json(nullptr); }
}  // namespace

Json TrackChoice::toJson() const {
    return Json{{"audioLanguage", textOrNull(audioLanguage)},
                {"subtitleLanguage", textOrNull(subtitleLanguage)},
                {"subtitleQualifier", toStd(subtitleQualifier)},
                {"subtitlesOff", subtitlesOff}};
}

TrackChoice TrackChoice::fromJson(const Json &json) {
    return TrackChoice{.audioLanguage = jsonOptString(json, "audioLanguage"),
                       .subtitleLanguage = jsonOptString(json, "subtitleLanguage"),
                       .subtitleQualifier = jsonString(json, "subtitleQualifier"),
                       .subtitlesOff = jsonBool(json, "subtitlesOff", false)};
}

}  // namespace brevlin
