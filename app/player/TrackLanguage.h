#pragma once
// Languages of engine tracks: a track's language field and title turned into a language code and
// a qualifier (forced, sdh, ...), and the subtitle track that best matches a remembered choice.

#include "app/player/engine/PlaybackBackend.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace brevlin {

struct TrackLanguage {
    QString code;
    QString qualifier;
    bool operator==(const TrackLanguage &) const = default;
};

// The codes of the language table, in its order ("tr", "en", ..., "und").
QStringList languageCodes();
QString foldLanguageText(const QString &text);
std::optional<QString> normalizeLanguageCode(const std::optional<QString> &field);
std::optional<TrackLanguage> detectTrackLanguage(const std::optional<QString> &title, const std::optional<QString> &field);
inline std::optional<TrackLanguage> detectTrackLanguage(const MediaTrack &t) { return detectTrackLanguage(t.title, t.language); }

// The menus' label of a track; `localize` looks up "language_<code>" and "language_qualifier_<q>".
QString trackLabel(const QString &fallback, const std::optional<QString> &field, const std::optional<QString> &title,
                   const std::function<QString(const QString &)> &localize);

std::optional<MediaTrack> findSubtitleTrack(const std::vector<MediaTrack> &tracks, const QString &language, const QString &qualifier);

}  // namespace brevlin
