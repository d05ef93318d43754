#pragma once
// The value records of one account's catalogue: categories, live channels, movies, series with
// their episodes, and the snapshot of all six lists. Sources fill them, the catalogue cache
// stores them (CachedRecords.h), screens and the player read them. Times are local DateTimes.

#include "app/frame/DateTime.h"

#include <QList>
#include <QMap>
#include <QString>
#include <map>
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
    std::optional<TvProgrammeInfo> currentProgramme;
    std::optional<TvProgrammeInfo> nextProgramme;
    std::optional<QList<TvProgrammeInfo>> todayProgrammes;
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
