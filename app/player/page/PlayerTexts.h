#pragma once
// The player screen's texts that come from numbers and records: playback times, episode labels,
// the seek flash, the settings rows' values and the subtitle delay. Durations in microseconds.

#include "app/player/page/PlaybackItem.h"
#include "app/player/engine/PlaybackBackend.h"

#include <QRegularExpression>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace brevlin {

// A localisation key and its named arguments to the text of the current locale.
using Localizer = std::function<QString(const QString &key, const QVariantMap &args)>;

// 07:05 below one hour, 1:02:09 from one hour.
QString formatPlaybackTime(int64_t micros);

// "[Ss]\s*(\d{1,3})\s*[ ._\-xX]*[Ee]\s*(\d{1,3})"
const QRegularExpression &seasonEpisodePattern();
bool titleNamesEpisode(const QString &title, int season, int episode);
// The second line of an episode: its own subtitle, else "S1E2 · Title" (or parts of it).
QString episodeLabel(const std::optional<PlaybackItem> &item, const QString &pageTitle);

// "15s-" for a backward jump of 15 s, "15s+" forward.
QString seekFlashText(int64_t offset);
// The flash's opacity at progress t of its 900 ms.
double seekFlashOpacity(double t);

QString speedLabel(double speed, const Localizer &localize);
QString sleepLabel(int minutes, const Localizer &localize);
QString subtitleSizeLabel(double scale, const Localizer &localize);
// +1.5, -0.3, 0.0: the value handed to "player_subtitle_sync_value".
QString subtitleDelayValue(int64_t delay);

// The language code of a track for a play-on-TV request; none for "auto", "no" and unknown.
std::optional<QString> trackLanguageCode(const MediaTrack &track);

// Settings rows join a name and its value with this.
inline const QString kRowSeparator = QStringLiteral("  \u00B7  ");

}  // namespace brevlin
