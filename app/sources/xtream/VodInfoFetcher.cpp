/*
 * Fetches one movie's details, reads them into records and can turn those into a Movie.
 * fetchVodInfo sends the request and hands a body with status 200 to vodInfoFromJson, which
 * decodes it and reads "info" and "movie_data" through readDetails and readMovieData. Numbers and
 * dates that do not read become none, while strictText throws StrictError for a text field of
 * another kind; vodInfoFromJson catches it and returns a badBody failure. vodInfoToMovie is a
 * separate step that fills gaps with fallbacks.
 */
#include "app/sources/xtream/VodInfoFetcher.h"

#include "app/sources/xtream/LenientJson.h"
#include "app/sources/xtream/XtreamLimits.h"
#include "app/sources/xtream/XtreamUrls.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <cmath>

namespace brevlin {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// Strict reading errors leave as this, with a message naming the field.
struct StrictError {
    QString message;
};

QString typeName(element v) {
    switch (v.type()) {
    case simdjson::dom::element_type::ARRAY: return QStringLiteral("List<dynamic>");
    case simdjson::dom::element_type::OBJECT: return QStringLiteral("_Map<String, dynamic>");
    case simdjson::dom::element_type::STRING: return QStringLiteral("String");
    case simdjson::dom::element_type::DOUBLE: return QStringLiteral("double");
    case simdjson::dom::element_type::BOOL: return QStringLiteral("bool");
    case simdjson::dom::element_type::NULL_VALUE: return QStringLiteral("Null");
    default: return QStringLiteral("int");
    }
}

// A missing key and a JSON null give the same none, so an element returned from here is not null.
std::optional<element> member(object o, std::string_view key) {
    auto v = o.at_key(key);
    if (v.error() || v.value_unsafe().is_null()) return std::nullopt;
    return v.value_unsafe();
}

// The result of get_string() is not checked for an error, so callers test is_string() first. The
// characters are copied into the QString, which can therefore outlive the parser.
QString text(element v) {
    const auto sv = v.get_string().value_unsafe();
    return QString::fromUtf8(sv.data(), qsizetype(sv.size()));
}

// Absent and null pass as none; another kind throws. A "name" of 5 gives: type 'int' is not a
// subtype of type 'String?' of "name".
std::optional<QString> strictText(object o, std::string_view key) {
    auto v = member(o, key);
    if (!v) return std::nullopt;
    if (!v->is_string())
        throw StrictError{QStringLiteral("type '%1' is not a subtype of type 'String?' of \"%2\"")
                              .arg(typeName(*v), QString::fromUtf8(key.data(), qsizetype(key.size())))};
    return text(*v);
}

std::optional<qint64> asIntOrNull(std::optional<element> v) {
    if (!v) return std::nullopt;
    if (isJsonInt(*v)) return v->get_int64().value_unsafe();
    if (isJsonDouble(*v)) {
        // Fractions are cut towards zero, 7.9 to 7 and -7.9 to -7. The bound lies just below 2^63,
        // about 9.223e18, because converting a double outside the qint64 range is undefined.
        const double d = std::trunc(v->get_double().value_unsafe());
        if (std::isfinite(d) && std::fabs(d) < 9.2e18) return qint64(d);
        return std::nullopt;
    }
    if (v->is_string()) {
        bool ok = false;
        // The whole trimmed text has to be an integer: " 42 " gives 42, while "12.5" and "" give
        // none.
        const qint64 n = text(*v).trimmed().toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> asDoubleOrNull(std::optional<element> v) {
    if (!v) return std::nullopt;
    if (isJsonInt(*v) || isJsonUInt(*v) || isJsonDouble(*v)) {
        const double d = v->get_double().value_unsafe();
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    if (v->is_string()) {
        bool ok = false;
        const double d = text(*v).trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QList<QString>> asStringListOrNull(std::optional<element> v) {
    if (!v) return std::nullopt;
    if (!v->is_array()) return QList<QString>{v->is_string() ? text(*v) : jsonScalarText(*v)};
    QList<QString> out;
    // The array(...) copy lives as long as the loop, whereas value_unsafe() on the temporary
    // result gives a reference that would dangle. Null items are left out.
    for (element item : simdjson::dom::array(v->get_array().value_unsafe()))
        if (!item.is_null()) out.append(item.is_string() ? text(item) : jsonScalarText(item));
    return out;
}

// A lone value that does not read as a number gives none, but an array only loses its unreadable
// items: ["3", "x", 5] gives 3 and 5, and ["x"] gives an empty list.
std::optional<QList<qint64>> readIntList(std::optional<element> v) {
    if (!v) return std::nullopt;
    if (!v->is_array()) {
        auto n = asIntOrNull(v);
        return n ? std::optional(QList<qint64>{*n}) : std::nullopt;
    }
    QList<qint64> out;
    for (element item : simdjson::dom::array(v->get_array().value_unsafe()))
        if (auto n = asIntOrNull(item)) out.append(*n);
    return out;
}

std::optional<DateTime> readEpochSeconds(std::optional<element> v) {
    if (!v) return std::nullopt;
    std::optional<qint64> seconds;
    if (isJsonInt(*v)) seconds = v->get_int64().value_unsafe();
    else if (isJsonDouble(*v)) seconds = asIntOrNull(v);
    else if (v->is_string()) {
        // Only digits with an optional minus pass, so neither a date such as "2019-01-01" nor "+5"
        // is taken for seconds.
        static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
        const QString t = text(*v).trimmed();
        if (whole.match(t).hasMatch()) seconds = asIntOrNull(v);
    }
    // The limit is compared in seconds, before the multiplication below, which could otherwise
    // overflow for a large count.
    if (!seconds || std::abs(*seconds) > DateTime::kMaxMicros / DateTime::kMicrosPerSecond) return std::nullopt;
    return DateTime::fromMicrosChecked(*seconds * DateTime::kMicrosPerSecond, false);
}

// A release date after the repair: a parseable text or none.
std::optional<DateTime> releaseDate(object info, std::string_view key) {
    auto v = member(info, key);
    if (!v || !v->is_string()) return std::nullopt;
    auto repaired = normalizeReleaseDate(text(*v));
    return repaired ? DateTime::parseIso(*repaired, false) : std::nullopt;
}

// The first text field of the wrong kind throws and ends the whole read; unreadable numbers only
// stay empty. "release_date" and "releasedate" are separate keys, and both are kept for
// vodInfoToMovie to choose from.
XtreamVodDetails readDetails(object o) {
    XtreamVodDetails d;
    d.kinopoiskUrl = strictText(o, "kinopoisk_url");
    d.tmdbId = asIntOrNull(member(o, "tmdb_id"));
    d.name = strictText(o, "name");
    d.oName = strictText(o, "o_name");
    d.coverBig = strictText(o, "cover_big");
    d.movieImage = strictText(o, "movie_image");
    d.releaseDate = releaseDate(o, "release_date");
    d.episodeRunTime = asIntOrNull(member(o, "episode_run_time"));
    d.youtubeTrailer = strictText(o, "youtube_trailer");
    d.director = strictText(o, "director");
    d.actors = strictText(o, "actors");
    d.cast = strictText(o, "cast");
    d.description = strictText(o, "description");
    d.plot = strictText(o, "plot");
    d.age = strictText(o, "age");
    d.mpaaRating = strictText(o, "mpaa_rating");
    d.ratingCountKinopoisk = asIntOrNull(member(o, "rating_count_kinopoisk"));
    d.country = strictText(o, "country");
    d.genre = strictText(o, "genre");
    d.backdropPath = asStringListOrNull(member(o, "backdrop_path"));
    d.durationSecs = asIntOrNull(member(o, "duration_secs"));
    d.duration = strictText(o, "duration");
    d.bitrate = asIntOrNull(member(o, "bitrate"));
    d.rating = asDoubleOrNull(member(o, "rating"));
    d.releasedate = releaseDate(o, "releasedate");
    if (auto subs = member(o, "subtitles"); subs && subs->is_array()) {
        QList<QString> list;
        for (element item : simdjson::dom::array(subs->get_array().value_unsafe())) list.append(jsonMinified(item));
        d.subtitles = std::move(list);
    }
    return d;
}

XtreamMovieData readMovieData(object o) {
    XtreamMovieData m;
    m.streamId = asIntOrNull(member(o, "stream_id"));
    m.name = strictText(o, "name");
    m.title = strictText(o, "title");
    m.year = strictText(o, "year");
    m.added = readEpochSeconds(member(o, "added"));
    m.categoryId = asIntOrNull(member(o, "category_id"));
    m.categoryIds = readIntList(member(o, "category_ids"));
    // A container extension that is not a text reads as none given.
    if (auto ext = member(o, "container_extension"); ext && ext->is_string()) m.containerExtension = text(*ext);
    m.customSid = strictText(o, "custom_sid");
    m.directSource = strictText(o, "direct_source");
    return m;
}

}  // namespace

// A text that parses with a year above 1 is returned trimmed but otherwise unchanged. One that
// does not parse is reduced to its four leading digits, so "2019" gives "2019-01-01" while "May
// 2019" gives none. Years 0 and 1 count as no date in both cases.
std::optional<QString> normalizeReleaseDate(const std::optional<QString> &value) {
    if (!value) return std::nullopt;
    const QString t = value->trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (auto parsed = DateTime::parseIso(t, false)) return parsed->year() > 1 ? std::optional(t) : std::nullopt;
    static const QRegularExpression year(QStringLiteral("^(\\d{4})"));
    const auto m = year.match(t);
    if (m.hasMatch() && m.captured(1).toInt() > 1) return m.captured(1) + QStringLiteral("-01-01");
    return std::nullopt;
}

QString maskPasswordInUrl(const QUrl &url) {
    QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("password"))) return url.toString();
    QByteArray encoded;
    // The query is rebuilt pair by pair in its old order, so "username=a&password=b&vod_id=7"
    // becomes "username=a&password=***&vod_id=7". The pairs are encoded again because the items
    // come fully decoded and a value may hold "&" or "=".
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty()) encoded += '&';
        encoded += formEncode(k) + '=' + (k == QLatin1String("password") ? QByteArray("***") : formEncode(v));
    }
    QUrl out = url;
    out.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return out.toString();
}

SourceResult<XtreamVodInfo> vodInfoFromJson(QByteArray body, qint64 movieId) {
    auto unreadable = [](QString message) {
        return SourceResult<XtreamVodInfo>::failure(SourceError::of(std::move(message), HttpErrorKind::badBody));
    };
    // The elements read below point into this parser's memory, so it has to live until both
    // records are filled.
    simdjson::dom::parser parser;
    ParseContext ignored;
    auto root = detail::decodeJsonLenient(parser, body, ignored);
    // first() needs at least one warning whenever no root comes back. The cut takes the first 28
    // characters off the message, so it depends on that wording.
    if (!root) return unreadable(QStringLiteral("FormatException: ") + ignored.warnings().first().message.mid(28));
    if (!root->is_object())
        return unreadable(QStringLiteral("get_vod_info for %1 gave %2, not an object").arg(movieId).arg(typeName(*root)));
    const object o = root->get_object().value_unsafe();
    auto info = member(o, "info");
    auto data = member(o, "movie_data");
    if (!info || !info->is_object()) return unreadable(QStringLiteral("get_vod_info for %1: \"info\" is not an object").arg(movieId));
    if (!data || !data->is_object())
        return unreadable(QStringLiteral("get_vod_info for %1: \"movie_data\" is not an object").arg(movieId));
    try {
        // Braces fix the order of evaluation, so with errors in both objects the one in "info" is
        // reported.
        return SourceResult<XtreamVodInfo>::success(
            XtreamVodInfo{readDetails(info->get_object().value_unsafe()), readMovieData(data->get_object().value_unsafe())});
    } catch (const StrictError &e) {
        return unreadable(e.message);
    }
}

Movie vodInfoToMovie(const XtreamVodInfo &v) {
    const auto &i = v.info;
    const auto &d = v.movieData;
    // An empty text counts as given: the second value is used only when the first is none, not
    // when it is "".
    auto orEmpty = [](const std::optional<QString> &a, const std::optional<QString> &b = std::nullopt) {
        return a ? *a : b.value_or(QString());
    };
    Movie m;
    m.streamId = d.streamId ? QString::number(*d.streamId) : QStringLiteral("0");
    m.name = orEmpty(i.name, d.name);
    m.added = d.added ? d.added->toLocal() : DateTime::fromMicros(0, false);
    m.categoryId = d.categoryId ? QString::number(*d.categoryId) : QStringLiteral("0");
    m.rating = i.rating.value_or(0);
    m.description = orEmpty(i.plot, i.description);
    m.icon = orEmpty(i.movieImage, i.coverBig);
    m.cover = m.icon;
    // "release_date" wins over "releasedate", and the year comes last. The year is passed on as
    // raw text, so this field can hold a bare "2019" as well as a full date.
    m.releaseDate = i.releaseDate ? i.releaseDate->toIso() : i.releasedate ? i.releasedate->toIso() : d.year.value_or(QString());
    m.youtubeTrailer = orEmpty(i.youtubeTrailer);
    m.director = orEmpty(i.director);
    m.actors = orEmpty(i.actors);
    m.cast = orEmpty(i.cast, i.actors);
    m.genre = orEmpty(i.genre);
    m.coverBig = orEmpty(i.coverBig, i.movieImage);
    m.containerExtension = d.containerExtension;
    if (i.backdropPath && !i.backdropPath->isEmpty()) m.backdropPath = i.backdropPath->first();
    m.tmdbId = i.tmdbId.value_or(0);
    return m;
}

// The by-value parameters live in the coroutine frame, so the caller's strings may go away while
// the answer is awaited.
QCoro::Task<SourceResult<XtreamVodInfo>> VodInfoFetcher::fetchVodInfo(QString origin, QString username, QString password,
                                                                qint64 movieId, std::optional<Cancellation> cancellation) {
    HttpRequest request;
    request.url = urlWithQuery(origin, QStringLiteral("/player_api.php"),
                               {{QStringLiteral("username"), username},
                                {QStringLiteral("password"), password},
                                {QStringLiteral("action"), QStringLiteral("get_vod_info")},
                                {QStringLiteral("vod_id"), QString::number(movieId)}});
    request.timeout = m_timeout;
    request.maxBodyBytes = kTitleInfoBodyCap;
    request.cancellation = cancellation;
    const QUrl url = request.url;
    auto result = co_await m_http.send(std::move(request));
    if (!result) co_return SourceResult<XtreamVodInfo>::failure(SourceError::fromHttp(result.failure()));
    HttpResponse response = std::move(result).value();
    if (response.status != 200) {
        QString body = QString::fromUtf8(response.body).trimmed();
        if (body.size() > 300) body = body.left(300) + QStringLiteral("…");
        // The address and the body go into one arg() call, which fills %3 and %4 together. In
        // separate calls an encoded "%2F" in the address would be read as the marker %2, and the
        // body text would land there.
        co_return SourceResult<XtreamVodInfo>::failure(
            SourceError::of(QStringLiteral("get_vod_info for %1 failed with status %2 at %3 | body: %4")
                                .arg(movieId)
                                .arg(response.status)
                                .arg(maskPasswordInUrl(url), body),
                            HttpErrorKind::httpStatus, response.status));
    }
    co_return vodInfoFromJson(std::move(response.body), movieId);
}

}  // namespace brevlin
