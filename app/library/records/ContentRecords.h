#pragma once
// The value records of one account's catalogue: categories, live channels, movies, series with
// their episodes, and the snapshot of all six lists. Sources fill them, the catalogue cache
// stores them (CachedRecords.h), screens and the player read them. Times are local DateTimes.

#include "app/frame/DateTime.h"

#include <QList>
#include <QMap>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace brevlin {

struct MediaCategory {
    QString id;
    QString name;
    bool operator==(const MediaCategory &) const = default;
};

struct TvProgrammeInfo {
    std::optional<QString> title, description, category, genre;
    std::optional<DateTime> startTime, stopTime;
    std::optional<QString> language, rating;
    bool operator==(const TvProgrammeInfo &) const = default;
};

// An optional value kept on the heap and shared between copies: for the rarely filled guide
// fields of a channel, so a list of 50,000 channels does not carry them inline. Reads like
// std::optional; compares by value.
template <typename T>
class OptionalBox {
public:
    OptionalBox() = default;
    OptionalBox(std::nullopt_t) {}
    OptionalBox(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
    OptionalBox(std::optional<T> value) {
        if (value) m_value = std::make_shared<const T>(std::move(*value));
    }
    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return m_value.get(); }
    const T &value() const { return *m_value; }
    bool operator==(const OptionalBox &o) const {
        return m_value == o.m_value || (m_value && o.m_value && *m_value == *o.m_value);
    }
    bool operator==(std::nullopt_t) const { return !m_value; }

private:
    std::shared_ptr<const T> m_value;
};

struct LiveStream {
    QString name;
    QString url;  // playlist channels only; panel and portal addresses are built when played
    std::optional<QString> iconUrl;
    QString categoryId = QStringLiteral("0");
    std::optional<QString> streamId;
    std::optional<qint64> tvArchive;
    std::optional<qint64> tvArchiveDuration;
    std::optional<QString> displayName;
    std::optional<QString> channelId;  // programme-guide id
    OptionalBox<TvProgrammeInfo> currentProgramme;
    OptionalBox<TvProgrammeInfo> nextProgramme;
    OptionalBox<QList<TvProgrammeInfo>> todayProgrammes;
    std::optional<QString> description;
    std::optional<QString> language;
    std::optional<QMap<QString, QString>> httpHeaders;
    QList<QString> categoryIds;
    bool operator==(const LiveStream &) const = default;
};

struct Movie {
    QString streamId;
    QString name;
    DateTime added;
    QString categoryId = QStringLiteral("0");
    double rating = 0;
    QString description, icon, cover, releaseDate, youtubeTrailer, director, actors, cast, genre, coverBig;
    std::optional<QString> containerExtension;
    std::optional<QString> backdropPath;
    std::optional<qint64> tmdbId;
    bool operator==(const Movie &) const = default;
};

struct Episode {
    QString id, title, description, thumbnailUrl, videoUrl;
    qint64 seasonNumber = 0;
    qint64 episodeNumber = 0;
    QString containerExtension;
    std::optional<qint64> durationSecs;
    bool operator==(const Episode &) const = default;
};

using SeasonEpisodes = std::map<qint64, QList<Episode>>;

struct Series {
    QString seriesId;
    QString name;
    DateTime added;
    QString categoryId = QStringLiteral("0");
    QString description, icon, releaseDate, youtubeTrailer, director, cast, genre, cover;
    double rating = 0;
    SeasonEpisodes seasonEpisodes;  // empty until the series details are loaded
    std::optional<QString> backdropPath;

    Series withSeasonEpisodes(SeasonEpisodes v) const { auto c = *this; c.seasonEpisodes = std::move(v); return c; }
    bool operator==(const Series &) const = default;
};

struct CatalogSnapshot {
    QList<Movie> movies;
    QList<Series> series;
    QList<LiveStream> liveStreams;
    QList<MediaCategory> movieCategories, seriesCategories, liveCategories;
    bool operator==(const CatalogSnapshot &) const = default;
};

struct CatalogCategories {
    QList<MediaCategory> movieCategories, seriesCategories, liveCategories;
    bool operator==(const CatalogCategories &) const = default;
};

// The snapshot the home screen shows after a background refresh: each fresh list unless it is
// empty; fresh series without episodes keep the shown series' episodes when id and added time
// (instant and zone kind) are unchanged.
CatalogSnapshot mergeCatalogSnapshot(const CatalogSnapshot &shown, const CatalogSnapshot &fresh);

}  // namespace brevlin
