#pragma once
// The remembered track choice, stored in the "TrackChoice" preference store under
// "movie:<movie id>", "series:<series id>" and "global::last-track-choice".
// JSON: {"audioLanguage": text or null, "subtitleLanguage": text or null,
//        "subtitleQualifier": text, "subtitlesOff": bool}; missing or mistyped keys read as the
// defaults (no languages, empty qualifier, subtitles on).

#include "app/core/Json.h"

#include <QString>
#include <optional>

namespace brevlin {

struct TrackChoice {
    static inline const QString kBoxName = QStringLiteral("TrackChoice");
    static inline const QString kGlobalKey = QStringLiteral("global::last-track-choice");

    std::optional<QString> audioLanguage;
    std::optional<QString> subtitleLanguage;
    QString subtitleQualifier;
    bool subtitlesOff = false;

    static QString movieKey(const QString &movieId) { return QStringLiteral("movie:") + movieId; }
    static QString seriesKey(const QString &seriesId) { return QStringLiteral("series:") + seriesId; }

    Json toJson() const;
    static TrackChoice fromJson(const Json &json);
    bool operator==(const TrackChoice &) const = default;
};

}  // namespace brevlin
