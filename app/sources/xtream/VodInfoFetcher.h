#pragma once
// A movie's details ("get_vod_info"). Unlike the other actions this answer is read strictly:
// a text field holding another kind of value fails the read. Two fields that panels often send
// in unusable forms are repaired first: release dates ("2019" becomes "2019-01-01", empty or
// unparseable ones none) and a container extension that is not a text (the empty text).
//
// Failures are SourceError values (badBody for an answer that does not read); their messages
// never show the password (the URL in the status message is masked). Runs on the UI thread; the request is aborted at the time limit (20 s).

#include "app/core/Async.h"
#include "app/core/Result.h"
#include "app/core/net/Http.h"
#include "app/core/net/SourceError.h"
#include "app/records/ContentRecords.h"

#include <QUrl>
#include <chrono>

namespace brevlin {

struct XtreamVodDetails {
    std::optional<QString> kinopoiskUrl;
    std::optional<qint64> tmdbId;
    std::optional<QString> name, oName, coverBig, movieImage;
    std::optional<DateTime> releaseDate;
    std::optional<qint64> episodeRunTime;
    std::optional<QString> youtubeTrailer, director, actors, cast, description, plot, age, mpaaRating;
    std::optional<qint64> ratingCountKinopoisk;
    std::optional<QString> country, genre;
    std::optional<QList<QString>> backdropPath;
    std::optional<qint64> durationSecs;
    std::optional<QString> duration;
    std::optional<qint64> bitrate;
    std::optional<double> rating;
    std::optional<DateTime> releasedate;
    std::optional<QList<QString>> subtitles;  // items as JSON texts
    bool operator==(const XtreamVodDetails &) const = default;
};

struct XtreamMovieData {
    std::optional<qint64> streamId;
    std::optional<QString> name, title, year;
    std::optional<DateTime> added;
    std::optional<qint64> categoryId;
    std::optional<QList<qint64>> categoryIds;
    QString containerExtension;
    std::optional<QString> customSid, directSource;
    bool operator==(const XtreamMovieData &) const = default;
};

struct XtreamVodInfo {
    XtreamVodDetails info;
    XtreamMovieData movieData;
    bool operator==(const XtreamVodInfo &) const = default;
};

// The repaired release date text, or none.
std::optional<QString> normalizeReleaseDate(const std::optional<QString> &text);
// The URL with the value of "password" replaced by "***".
QString maskPasswordInUrl(const QUrl &url);
// Reads a decoded answer ("info" and "movie_data" must be objects); applies the repairs.
SourceResult<XtreamVodInfo> vodInfoFromJson(QByteArray body, qint64 movieId);
Movie vodInfoToMovie(const XtreamVodInfo &info);

class VodInfoFetcher {
public:
    explicit VodInfoFetcher(std::chrono::milliseconds timeout = std::chrono::seconds(20)) : m_timeout(timeout) {}
    QCoro::Task<SourceResult<XtreamVodInfo>> fetchVodInfo(QString origin, QString username, QString password, qint64 movieId,
                                                    std::optional<Cancellation> cancellation = {});

private:
    HttpClient m_http;
    std::chrono::milliseconds m_timeout;
};

}  // namespace brevlin
