/*
 * Turns microsecond times, speeds, scales and episode records into the short strings the player
 * shows. The functions share no state except one compiled pattern. Localised words come from the
 * Localizer passed in, while digits and signs are put together here. episodeLabel asks
 * titleNamesEpisode, which uses that pattern, whether a title already carries its season and
 * episode code.
 */
#include "app/player/page/PlayerTexts.h"

#include "app/player/TrackLanguage.h"

#include <algorithm>
#include <cmath>

namespace brevlin {

namespace {
constexpr int64_t kTextSecond = 1'000'000;
QString twoDigits(int64_t n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }
}  // namespace

QString formatPlaybackTime(int64_t micros) {
    // Negative times show as 00:00. For 3,729,000,000 µs this is 3729 s, or 62 whole minutes,
    // which gives 1 h, 2 min and 9 s: 1:02:09.
    const int64_t secs = std::max<int64_t>(0, micros / kTextSecond);
    const int64_t totalMinutes = secs / 60;
    const int64_t hours = totalMinutes / 60;
    const int64_t minutes = totalMinutes - 60 * hours;
    const int64_t seconds = secs - 60 * totalMinutes;
    if (hours == 0) return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    return QString::number(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

const QRegularExpression &seasonEpisodePattern() {
    static const QRegularExpression re(QStringLiteral("[Ss]\\s*(\\d{1,3})\\s*[ ._\\-xX]*[Ee]\\s*(\\d{1,3})"));
    return re;
}

bool titleNamesEpisode(const QString &title, int season, int episode) {
    const auto m = seasonEpisodePattern().match(title);
    // Only the first match in the title counts. The captures are compared as numbers, so "s01 e02"
    // names season 1, episode 2.
    return m.hasMatch() && m.captured(1).toInt() == season && m.captured(2).toInt() == episode;
}

QString episodeLabel(const std::optional<PlaybackItem> &item, const QString &pageTitle) {
    if (!item) return {};
    if (!item->subtitle.isEmpty()) return item->subtitle;
    if (!item->season || !item->episode) return {};
    const QString code = QStringLiteral("S%1E%2").arg(*item->season).arg(*item->episode);
    const QString title = item->title.trimmed();
    if (title.isEmpty() || title == pageTitle) return code;
    // A title that already names this episode stands alone; one that names another episode still
    // gets the code in front.
    if (titleNamesEpisode(title, *item->season, *item->episode)) return title;
    return code + QStringLiteral(" \u00B7 ") + title;
}

QString seekFlashText(int64_t offset) {
    // The fraction of a second is dropped, and an offset of 0 reads "0s+".
    const int64_t n = std::llabs(offset / kTextSecond);
    return QString::number(n) + (offset < 0 ? QStringLiteral("s-") : QStringLiteral("s+"));
}

double seekFlashOpacity(double t) {
    double o = 1.0;
    // Fades in, holds at 1 from 0.2 to 0.7, then fades out: t = 0.1 and t = 0.85 both give 0.5.
    // The clamp covers a t outside 0 to 1.
    if (t < 0.2) o = t / 0.2;
    else if (t >= 0.7) o = (1.0 - t) / 0.3;
    return std::clamp(o, 0.0, 1.0);
}

QString speedLabel(double speed, const Localizer &localize) {
    if (speed == 1.0) return localize(QStringLiteral("player_speed_normal"), {}) + QStringLiteral("\u00D7");
    if (speed == std::floor(speed)) return QString::number(qint64(speed)) + QStringLiteral("\u00D7");
    // The 'g' format adds no trailing zeros, so 1.25 stays "1.25".
    return QString::number(speed, 'g', 15) + QStringLiteral("\u00D7");
}

QString sleepLabel(int minutes, const Localizer &localize) {
    if (minutes <= 0) return localize(QStringLiteral("player_switch_off"), {});
    return localize(QStringLiteral("player_sleep_timer_minutes"), {{QStringLiteral("n"), minutes}});
}

QString subtitleSizeLabel(double scale, const Localizer &localize) {
    QString key;
    if (scale < 1.0) key = QStringLiteral("player_subtitle_size_small");
    else if (scale == 1.0) key = QStringLiteral("player_subtitle_size_normal");
    else if (scale >= 1.5) key = QStringLiteral("player_subtitle_size_huge");
    else key = QStringLiteral("player_subtitle_size_large");
    // Rounded because 1.15 * 100 falls just below 115 in binary and truncation would show 114.
    return localize(key, {}) + kRowSeparator + QString::number(std::lround(scale * 100)) + QLatin1Char('%');
}

QString subtitleDelayValue(int64_t delay) {
    const int64_t ms = delay / 1000;
    const QString text = QString::number(double(ms) / 1000.0, 'f', 1);
    // Only the plus is added by hand, as the number brings its own minus.
    return ms > 0 ? QLatin1Char('+') + text : text;
}

std::optional<QString> trackLanguageCode(const MediaTrack &track) {
    if (!track.isReal()) return std::nullopt;
    const auto d = detectTrackLanguage(track);
    return d ? std::optional(d->code) : std::nullopt;
}

}  // namespace brevlin
