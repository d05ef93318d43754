#pragma once
// The Xtream client's public models: what each panel action answers, field by field, after
// lenient reading. Every field is optional unless a default is named; times are UTC. The list
// items of live channels and series are what the guide and series-information requests take
// (only their ids are sent); the lists themselves are read into records (XtreamReaders.h).

#include "app/core/DateTime.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace brevlin {

template <typename T>
using Opt = std::optional<T>;

// readCategory fills this by position: id, name, parent. Swapping the two numbers would still
// compile and would mix up the ids.
struct XtreamCategory {
    Opt<qint64> categoryId;
    Opt<QString> categoryName;
    Opt<qint64> parentId;
    bool operator==(const XtreamCategory &) const = default;
};

// liveItemForStream sets only the name, the stream id and the guide channel id, so code that takes
// an item can't count on the other fields.
struct XtreamLiveStreamItem {
    Opt<qint64> num;
    Opt<QString> name;
    Opt<QString> streamType;
    Opt<qint64> streamId;
    Opt<QString> streamIcon;
    Opt<QString> epgChannelId;
    Opt<DateTime> added;
    Opt<qint64> customSid;
    Opt<qint64> tvArchive;
    Opt<QString> directSource;
    Opt<qint64> tvArchiveDuration;
    Opt<qint64> categoryId;
    Opt<QList<qint64>> categoryIds;
    Opt<QString> thumbnail;
    bool operator==(const XtreamLiveStreamItem &) const = default;
};

struct XtreamSeriesItem {
    Opt<qint64> num;
    Opt<QString> name, title, year, streamType;
    Opt<qint64> seriesId;
    Opt<QString> cover, plot, cast, director, genre;
    // "2020-05-01" for a UTC midnight, else the full ISO text in UTC ("2020-05-01T10:00:00.000Z").
    Opt<QString> releaseDate;
    Opt<DateTime> lastModified;
    Opt<double> rating, rating5based;
    Opt<QList<QString>> backdropPath;
    Opt<QString> youtubeTrailer;
    Opt<qint64> episodeRunTime;
    Opt<qint64> categoryId;
    Opt<QList<qint64>> categoryIds;
    bool operator==(const XtreamSeriesItem &) const = default;
};

// Filled by position in readUserInfo. Neighbours of one type, such as username, password and
// message, can be swapped there without a compile error, so change both places together.
struct XtreamUserInfo {
    Opt<QString> username, password, message;
    Opt<bool> auth;
    Opt<QString> status;
    Opt<DateTime> expDate;
    Opt<bool> isTrial;
    Opt<qint64> activeCons;
    Opt<DateTime> createdAt;
    Opt<qint64> maxConnections;
    Opt<QList<QString>> allowedOutputFormats;
    bool operator==(const XtreamUserInfo &) const = default;
};

// readServerInfo fills this by position as well; of the two clocks, toServerInfo passes on timeNow
// only.
struct XtreamServerInfo {
    Opt<bool> xui;
    Opt<QString> version;
    Opt<qint64> revision;
    Opt<QString> url;
    Opt<qint64> port, httpsPort;
    Opt<QString> serverProtocol;
    Opt<qint64> rtmpPort;
    Opt<DateTime> timestampNow, timeNow;
    Opt<QString> timezone;
    bool operator==(const XtreamServerInfo &) const = default;
};

struct XtreamGeneralInformation {
    XtreamUserInfo userInfo;
    XtreamServerInfo serverInfo;
    bool operator==(const XtreamGeneralInformation &) const = default;
};

// Field names shared with XtreamEpgEntry must stay the same in both, because readListingFields and
// entryToProgramme are templates over the two types. The field end is read with the name "end"
// first, stop with "stop" first, so they can differ when a panel sends both.
struct XtreamShortEpgEntry {
    Opt<qint64> id, epgId;
    Opt<QString> title, lang;
    Opt<DateTime> start, end;
    Opt<QString> description, channelId;
    Opt<DateTime> startTimestamp, stopTimestamp;
    Opt<DateTime> stop;  // "stop", else "end", else "stop_timestamp"
    bool operator==(const XtreamShortEpgEntry &) const = default;
};

struct XtreamShortEpg {
    QList<XtreamShortEpgEntry> entries;
    bool operator==(const XtreamShortEpg &) const = default;
};

// Unlike in the short guide, a missing channel id is an empty text here and a missing flag is
// false, so these three need no test before use.
struct XtreamEpgEntry {
    Opt<qint64> id, epgId;
    Opt<QString> title, lang;
    Opt<DateTime> start, end;
    Opt<QString> description;
    QString channelId;
    Opt<DateTime> startTimestamp, stopTimestamp;
    bool nowPlaying = false;
    bool hasArchive = false;
    bool operator==(const XtreamEpgEntry &) const = default;
};

struct XtreamEpgTable {
    QList<XtreamEpgEntry> entries;
    bool operator==(const XtreamEpgTable &) const = default;
};

// Filled by position in readSeason.
struct XtreamSeason {
    Opt<DateTime> airDate;
    Opt<qint64> episodeCount, id;
    Opt<QString> name, overview;
    Opt<qint64> seasonNumber;
    Opt<double> voteAverage;
    Opt<QString> cover, coverBig;
    bool operator==(const XtreamSeason &) const = default;
};

// Carries no series id, so seriesInfoToSeries takes the id from its caller.
struct XtreamSeriesDetails {
    Opt<QString> name, title, year, cover, plot, cast, director, genre;
    Opt<DateTime> releaseDate, lastModified;
    Opt<double> rating, rating5based;
    Opt<QList<QString>> backdropPath;
    Opt<QString> youtubeTrailer;
    Opt<qint64> episodeRunTime, categoryId;
    Opt<QList<qint64>> categoryIds;
    bool operator==(const XtreamSeriesDetails &) const = default;
};

// Filled by position in readEpisodeInfo. The season here is the one inside the episode's "info"
// object; episodeToEpisode uses XtreamEpisode's own.
struct XtreamEpisodeInfo {
    Opt<qint64> tmdbId;
    Opt<DateTime> releaseDate;
    Opt<QString> plot;
    Opt<qint64> durationSecs;
    Opt<QString> duration, movieImage;
    Opt<qint64> bitrate;
    Opt<double> rating;
    Opt<qint64> season;
    Opt<QString> coverBig;
    bool operator==(const XtreamEpisodeInfo &) const = default;
};

struct XtreamEpisode {
    Opt<qint64> id, episodeNum;
    Opt<QString> title, containerExtension;
    XtreamEpisodeInfo info;
    Opt<QList<QString>> subtitles;
    Opt<QString> customSid;
    Opt<DateTime> added;
    Opt<qint64> season;
    Opt<QString> directSource;
    bool operator==(const XtreamEpisode &) const = default;
};

// The episodes are a list of pairs rather than a map, so keys that are no numbers and the answer's
// order survive until seriesInfoToSeries turns the keys into season numbers.
struct XtreamSeriesInfo {
    QList<XtreamSeason> seasons;
    XtreamSeriesDetails info;
    // Season key as the answer wrote it, in answer order.
    QList<std::pair<QString, QList<XtreamEpisode>>> episodes;
    bool operator==(const XtreamSeriesInfo &) const = default;
};

}  // namespace brevlin
