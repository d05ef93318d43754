#pragma once
// The catalogue cache's entries: one item with the owning account key and the time its list
// write began, and their JSON form (one JSON text per box entry).
//
// Writing: keys in the record's field order, times as whole milliseconds since the epoch
// (rounded down), absent optional values as null. Reading is lenient value by value (a number
// where a text belongs gives its decimal text, and so on); an entry whose wrapped item is not an
// object, or whose time lies outside the representable range, is unreadable: the reader gives
// none and the cache skips it. Read times are local.

#include "app/core/Json.h"
#include "app/records/ContentRecords.h"
#include "app/records/ContentTypes.h"

namespace brevlin {

struct CachedMovie {
    Movie movie;
    QString accountId;  // the owning account's key, not its id
    DateTime cachedAt;
    bool operator==(const CachedMovie &) const = default;
};

struct CachedSeries {
    Series series;
    QString accountId;
    DateTime cachedAt;
    bool operator==(const CachedSeries &) const = default;
};

struct CachedLiveStream {
    LiveStream liveStream;
    QString accountId;
    DateTime cachedAt;
    bool operator==(const CachedLiveStream &) const = default;
};

struct CachedMediaCategory {
    MediaCategory category;
    QString accountId;
    DateTime cachedAt;
    CategoryType type = CategoryType::movie;
    bool operator==(const CachedMediaCategory &) const = default;
};

Json toJson(const MediaCategory &category);
Json toJson(const TvProgrammeInfo &programme);
Json toJson(const LiveStream &stream);
Json toJson(const Movie &movie);
Json toJson(const Episode &episode);
Json toJson(const Series &series);
Json toJson(const CachedMovie &entry);
Json toJson(const CachedSeries &entry);
Json toJson(const CachedLiveStream &entry);
Json toJson(const CachedMediaCategory &entry);

// Item readers: none when the value is not an object or a time is out of range.
std::optional<MediaCategory> mediaCategoryFromJson(const Json &json);
std::optional<TvProgrammeInfo> tvProgrammeFromJson(const Json &json);
std::optional<LiveStream> liveStreamFromJson(const Json &json);
std::optional<Movie> movieFromJson(const Json &json);
std::optional<Episode> episodeFromJson(const Json &json, qint64 seasonKey = 0);
std::optional<Series> seriesFromJson(const Json &json);

// Entry readers: a missing "cachedAt" reads as `now`.
std::optional<CachedMovie> cachedMovieFromJson(const Json &json, const DateTime &now = DateTime::now());
std::optional<CachedSeries> cachedSeriesFromJson(const Json &json, const DateTime &now = DateTime::now());
std::optional<CachedLiveStream> cachedLiveStreamFromJson(const Json &json, const DateTime &now = DateTime::now());
std::optional<CachedMediaCategory> cachedCategoryFromJson(const Json &json, const DateTime &now = DateTime::now());

}  // namespace brevlin
