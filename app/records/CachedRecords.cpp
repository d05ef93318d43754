/*
 * Turns catalogue records into JSON trees and back, with a tolerant reader for each writer over
 * the same keys. Fields are read through an ObjectReader laid over one JSON object: its getters
 * give a fallback or nothing for a value they cannot use, and a few also set `bad`, which
 * unlessBad turns into no result once the fields are read. readEntry does this for a whole cache
 * entry, wrapped item first, then account and time. Nested objects get readers of their own, so a
 * failure inside one climbs only because the caller checks for an empty result and returns none in
 * turn.
 */
#include "app/records/CachedRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevlin {

namespace {

// 100,000,000 days of 86,400,000 ms, allowed on either side of the epoch. The bound also keeps the
// step to microseconds in optTime within 64 bits: 8.64e15 * 1000 is 8.64e18, below the limit of
// about 9.22e18.
constexpr int64_t kMaxTimeMillis = 8'640'000'000'000'000LL;

// The length is passed along, so the text needs no terminating zero and a zero character inside it
// does not cut it short.
Json text(const Text &s) { return Json(std::string(s.data(), size_t(s.size()))); }
template <typename Optional>
Json optText(const Optional &s) { return s ? text(*s) : Json(nullptr); }
// Absence is written as an explicit null rather than by leaving the key out; ObjectReader::find
// treats the two alike when the entry is read back.
template <typename Optional>
Json optValue(const Optional &v) { return v ? Json(*v) : Json(nullptr); }
Json millis(const DateTime &t) { return Json(t.millisSinceEpoch()); }
Json optMillis(const std::optional<DateTime> &t) { return t ? millis(*t) : Json(nullptr); }

// Lenient reading of one object; `bad` marks the entry unreadable.
struct ObjectReader {
    // Held by reference: the JSON has to outlive the reader, and the pointers that find and
    // objectAt return point into it.
    const Json &object;
    // Once set it is never cleared, so one bad value decides for the whole object whatever is read
    // after it.
    bool bad = false;

    // A null value counts as a missing key, so the getters built on this need no null case of
    // their own.
    const Json *find(const char *key) const {
        auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }
    // A string gives its content without quotes; any other value gives its JSON text, so 12 reads
    // as "12" and true as "true".
    static QString textForm(const Json &v) {
        return v.is_string() ? fromStd(v.get_ref<const std::string &>()) : fromStd(v.dump());
    }
    // Straight from the JSON's UTF-8 into record texts, without a UTF-16 copy on the way.
    static Text textOf(const Json &v) {
        if (!v.is_string()) return Text::fromUtf8(v.dump());
        const std::string &s = v.get_ref<const std::string &>();
        return Text::fromUtf8(QByteArrayView(s.data(), qsizetype(s.size())));
    }
    OptionalText optText(const char *key) const {
        const Json *v = find(key);
        return v ? OptionalText(textOf(*v)) : OptionalText();
    }
    // The fallback stands in for a missing or null value only; an empty string in the JSON stays
    // empty.
    Text text(const char *key, Text fallback = {}) const { return optText(key).value_or(std::move(fallback)); }

    // Integers are taken as they are, fractions are cut towards zero (3.9 gives 3, -3.9 gives -3)
    // and strings are parsed after trimming, so " 42 " gives 42. A string such as "4.5" gives none
    // although the number 4.5 gives 4, because toLongLong accepts whole numbers only.
    static std::optional<qint64> intOf(const Json &v) {
        // is_number_integer is true for unsigned values as well, so they are excluded here and
        // left to the next branch, which checks that they fit a signed 64-bit integer before
        // converting.
        if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
        if (v.is_number_unsigned()) {
            const auto u = v.get<uint64_t>();
            return u <= uint64_t(std::numeric_limits<int64_t>::max()) ? std::optional<qint64>(qint64(u)) : std::nullopt;
        }
        if (v.is_number_float()) {
            const double d = std::trunc(v.get<double>());
            // A double beyond the 64-bit range has no integer part to keep.
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
            // The check above has to come first: converting a double outside the integer's range
            // is undefined behaviour in C++.
            return qint64(d);
        }
        bool ok = false;
        const qint64 n = textForm(v).trimmed().toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    std::optional<qint64> optInt(const char *key) const {
        const Json *v = find(key);
        return v ? intOf(*v) : std::nullopt;
    }
    // Gives 0 for a missing value, for text that is no number and for a result that is not finite,
    // so the field always holds an ordinary number. The text " 7.5 " gives 7.5.
    double real(const char *key) const {
        const Json *v = find(key);
        if (!v) return 0;
        double d = 0;
        if (v->is_number()) {
            d = v->get<double>();
        } else {
            bool ok = false;
            d = textForm(*v).trimmed().toDouble(&ok);
            if (!ok) return 0;
        }
        return std::isfinite(d) ? d : 0;
    }
    // Whether a value that intOf cannot read is an integer too large for it, as a number or as a
    // decimal text, rather than no integer at all.
    static bool isIntegerBeyond64Bits(const Json &v) {
        if (v.is_number()) return true;  // intOf reads every number within 64 bits
        if (!v.is_string()) return false;
        const QString t = textForm(v).trimmed();
        // Skips one leading sign. The size test below then insists on at least one digit, because
        // all_of is true for an empty range and a lone "-" would otherwise pass as a huge integer.
        // "+99999999999999999999" passes, "12.5" does not.
        const qsizetype from = t.startsWith('-') || t.startsWith('+') ? 1 : 0;
        return t.size() > from && std::all_of(t.begin() + from, t.end(), [](QChar c) { return c >= '0' && c <= '9'; });
    }
    // Separates three outcomes: a missing value or one that is no number ("abc") gives none and
    // leaves the entry readable, a time out of range gives none and sets `bad`, and anything else
    // gives the time. This is why the method, unlike the other scalar getters, is not const.
    std::optional<DateTime> optTime(const char *key) {
        const Json *v = find(key);
        if (!v) return std::nullopt;
        const auto ms = intOf(*v);
        if (!ms) {
            // A time too large for 64 bits is out of range like any other, not an absent one.
            if (isIntegerBeyond64Bits(*v)) bad = true;
            return std::nullopt;
        }
        // Tested before the multiplication by 1000 below, which could overflow for a larger value.
        if (*ms > kMaxTimeMillis || *ms < -kMaxTimeMillis) {
            bad = true;
            return std::nullopt;
        }
        // Times past the calendar's range (years 0000 to 9999) cannot be held either.
        auto t = DateTime::fromMicrosChecked(*ms * 1000, false);
        if (!t) bad = true;
        return t;
    }
    // An out-of-range time yields the fallback here too, but `bad` is set by then, so a caller
    // that ends in unlessBad drops the object instead of keeping the fallback.
    DateTime time(const char *key, const DateTime &fallback) { return optTime(key).value_or(fallback); }
    // Null means either a missing key or a value of the wrong kind; only the second sets `bad`.
    const Json *objectAt(const char *key) {
        const Json *v = find(key);
        if (v && !v->is_object()) {
            bad = true;
            return nullptr;
        }
        return v;
    }
};

// Belongs at the end of a reader, after the last getter that can set `bad`; a time read later
// would go unchecked.
template <typename T>
std::optional<T> unlessBad(const ObjectReader &r, T value) {
    return r.bad ? std::nullopt : std::optional<T>(std::move(value));
}

// Stands in for a missing "added" time, so reading the same text twice gives equal records, which
// the current time would not.
const DateTime kEpoch = DateTime::fromMicros(0, false);

// `itemField` names the member of Entry that receives the item, which lets one body serve the four
// entry types. The item is required, while a missing account key reads as empty text and a missing
// time as `now`.
template <typename Entry, typename Item, typename ReadItem>
std::optional<Entry> readEntry(const Json &json, const char *itemKey, const DateTime &now, ReadItem readItem,
                               Item Entry::*itemField) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    const Json *item = r.objectAt(itemKey);
    if (!item) return std::nullopt;
    // The item's reader keeps its own `bad` flag, out of reach of `r`; its failure shows only as
    // an empty result, hence the test that follows.
    auto value = readItem(*item);
    if (!value) return std::nullopt;
    Entry e;
    e.*itemField = std::move(*value);
    e.accountId = r.text("accountId");
    e.cachedAt = r.time("cachedAt", now);
    return unlessBad(r, std::move(e));
}

}  // namespace

Json toJson(const MediaCategory &c) { return Json{{"id", text(c.id)}, {"name", text(c.name)}}; }

Json toJson(const TvProgrammeInfo &p) {
    Json j = Json::object();
    j["title"] = optText(p.title);
    j["description"] = optText(p.description);
    j["category"] = optText(p.category);
    j["genre"] = optText(p.genre);
    j["startTime"] = optMillis(p.startTime);
    j["stopTime"] = optMillis(p.stopTime);
    j["language"] = optText(p.language);
    j["rating"] = optText(p.rating);
    return j;
}

Json toJson(const LiveStream &s) {
    Json j = Json::object();
    j["name"] = text(s.name);
    j["url"] = text(s.url);
    j["iconUrl"] = optText(s.iconUrl);
    j["categoryId"] = text(s.categoryId);
    j["streamId"] = optText(s.streamId);
    j["tvArchive"] = optValue(s.tvArchive);
    j["tvArchiveDuration"] = optValue(s.tvArchiveDuration);
    j["displayName"] = optText(s.displayName);
    j["channelId"] = optText(s.channelId);
    j["currentProgramme"] = s.currentProgramme ? toJson(*s.currentProgramme) : Json(nullptr);
    j["nextProgramme"] = s.nextProgramme ? toJson(*s.nextProgramme) : Json(nullptr);
    // An unset list is written as null and an empty one as [], and liveStreamFromJson keeps the
    // two apart.
    if (s.todayProgrammes) {
        Json list = Json::array();
        for (const auto &p : *s.todayProgrammes) list.push_back(toJson(p));
        j["todayProgrammes"] = std::move(list);
    } else {
        j["todayProgrammes"] = nullptr;
    }
    j["description"] = optText(s.description);
    j["language"] = optText(s.language);
    if (s.httpHeaders) {
        Json headers = Json::object();
        for (auto it = s.httpHeaders->begin(); it != s.httpHeaders->end(); ++it) headers[toStd(it.key())] = toStd(it.value());
        j["httpHeaders"] = std::move(headers);
    } else {
        j["httpHeaders"] = nullptr;
    }
    Json ids = Json::array();
    for (const auto &id : s.categoryIds) ids.push_back(text(id));
    j["categoryIds"] = std::move(ids);
    return j;
}

Json toJson(const Movie &m) {
    Json j = Json::object();
    j["streamId"] = text(m.streamId);
    j["name"] = text(m.name);
    j["added"] = millis(m.added);
    j["categoryId"] = text(m.categoryId);
    // The JSON library writes a number that is not finite as null, which real() reads back as 0.
    j["rating"] = m.rating;
    j["description"] = text(m.description);
    j["icon"] = text(m.icon);
    j["cover"] = text(m.cover);
    j["releaseDate"] = text(m.releaseDate);
    j["youtubeTrailer"] = text(m.youtubeTrailer);
    j["director"] = text(m.director);
    j["actors"] = text(m.actors);
    j["cast"] = text(m.cast);
    j["genre"] = text(m.genre);
    j["coverBig"] = text(m.coverBig);
    j["containerExtension"] = optText(m.containerExtension);
    j["backdropPath"] = optText(m.backdropPath);
    j["tmdbId"] = optValue(m.tmdbId);
    return j;
}

Json toJson(const Episode &e) {
    Json j = Json::object();
    j["id"] = text(e.id);
    j["title"] = text(e.title);
    j["description"] = text(e.description);
    j["thumbnailUrl"] = text(e.thumbnailUrl);
    j["videoUrl"] = text(e.videoUrl);
    j["seasonNumber"] = e.seasonNumber;
    j["episodeNumber"] = e.episodeNumber;
    j["containerExtension"] = text(e.containerExtension);
    j["durationSecs"] = optValue(e.durationSecs);
    return j;
}

Json toJson(const Series &s) {
    Json j = Json::object();
    j["seriesId"] = text(s.seriesId);
    j["name"] = text(s.name);
    j["added"] = millis(s.added);
    j["categoryId"] = text(s.categoryId);
    j["description"] = text(s.description);
    j["icon"] = text(s.icon);
    j["releaseDate"] = text(s.releaseDate);
    j["youtubeTrailer"] = text(s.youtubeTrailer);
    j["director"] = text(s.director);
    j["cast"] = text(s.cast);
    j["genre"] = text(s.genre);
    j["cover"] = text(s.cover);
    j["rating"] = s.rating;
    j["backdropPath"] = optText(s.backdropPath);
    Json seasons = Json::object();
    // JSON keys are strings, so the season number is written in decimal; seriesFromJson parses it
    // back.
    for (const auto &[number, episodes] : s.seasonEpisodes) {
        Json list = Json::array();
        for (const auto &e : episodes) list.push_back(toJson(e));
        seasons[std::to_string(number)] = std::move(list);
    }
    j["seasonEpisodes"] = std::move(seasons);
    return j;
}

Json toJson(const CachedMovie &e) {
    return Json{{"movie", toJson(e.movie)}, {"accountId", toStd(e.accountId)}, {"cachedAt", e.cachedAt.millisSinceEpoch()}};
}
Json toJson(const CachedSeries &e) {
    return Json{{"series", toJson(e.series)}, {"accountId", toStd(e.accountId)}, {"cachedAt", e.cachedAt.millisSinceEpoch()}};
}
Json toJson(const CachedLiveStream &e) {
    return Json{{"liveStream", toJson(e.liveStream)},
                {"accountId", toStd(e.accountId)},
                {"cachedAt", e.cachedAt.millisSinceEpoch()}};
}
Json toJson(const CachedMediaCategory &e) {
    // The type is stored by name rather than by its enumerator's number, so reordering the enum
    // does not change what stored entries mean.
    return Json{{"category", toJson(e.category)},
                {"accountId", toStd(e.accountId)},
                {"cachedAt", e.cachedAt.millisSinceEpoch()},
                {"type", toStd(toName(e.type))}};
}

std::optional<MediaCategory> mediaCategoryFromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    return MediaCategory{r.text("id"), r.text("name")};
}

std::optional<TvProgrammeInfo> tvProgrammeFromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    TvProgrammeInfo p;
    p.title = r.optText("title");
    p.description = r.optText("description");
    p.category = r.optText("category");
    p.genre = r.optText("genre");
    p.startTime = r.optTime("startTime");
    p.stopTime = r.optTime("stopTime");
    p.language = r.optText("language");
    p.rating = r.optText("rating");
    return unlessBad(r, std::move(p));
}

std::optional<LiveStream> liveStreamFromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    LiveStream s;
    s.name = r.text("name");
    s.url = r.text("url");
    s.iconUrl = r.optText("iconUrl");
    s.categoryId = r.text("categoryId", QStringLiteral("0"));
    s.streamId = r.optText("streamId");
    s.tvArchive = r.optInt("tvArchive");
    s.tvArchiveDuration = r.optInt("tvArchiveDuration");
    s.displayName = r.optText("displayName");
    s.channelId = r.optText("channelId");
    // Both programmes follow one rule through a pointer to the field to fill: null or missing
    // leaves it unset, and one that cannot be read makes the whole stream unreadable. A startTime
    // of 9e15, beyond kMaxTimeMillis, is enough for that.
    for (auto [key, out] : {std::pair{"currentProgramme", &s.currentProgramme}, std::pair{"nextProgramme", &s.nextProgramme}}) {
        const Json *v = r.find(key);
        if (!v) continue;
        auto p = tvProgrammeFromJson(*v);
        if (!p) return std::nullopt;
        *out = std::move(*p);
    }
    if (const Json *today = r.find("todayProgrammes")) {
        if (!today->is_array()) return std::nullopt;
        QList<TvProgrammeInfo> list;
        // A null element is not an object, so it rejects the stream, whereas a null among
        // "categoryIds" below is just skipped.
        for (const Json &item : *today) {
            auto p = tvProgrammeFromJson(item);
            if (!p) return std::nullopt;
            list.append(std::move(*p));
        }
        s.todayProgrammes = std::move(list);
    }
    // Assigned only when present, so a missing value leaves whatever default the record starts
    // with.
    if (auto v = r.optText("description")) s.description = *v;
    if (auto v = r.optText("language")) s.language = *v;
    if (const Json *headers = r.find("httpHeaders")) {
        QMap<QString, QString> map;
        if (headers->is_object())
            for (auto it = headers->begin(); it != headers->end(); ++it)
                map.insert(fromStd(it.key()), ObjectReader::textForm(it.value()));
        // The cache file can be changed outside the program: its headers pass the cleaning again.
        if (auto clean = cleanChannelHeaders(map)) s.httpHeaders = std::move(*clean);
    }
    if (const Json *ids = r.find("categoryIds")) {
        if (ids->is_array()) {
            for (const Json &id : *ids)
                if (!id.is_null()) s.categoryIds.append(ObjectReader::textOf(id));
        } else {
            // A single value in place of the list counts as a list of one: 7 gives the one id "7".
            s.categoryIds.append(ObjectReader::textOf(*ids));
        }
    }
    return unlessBad(r, std::move(s));
}

std::optional<Movie> movieFromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    Movie m;
    m.streamId = r.text("streamId");
    m.name = r.text("name");
    m.added = r.time("added", kEpoch);
    m.categoryId = r.text("categoryId", QStringLiteral("0"));
    m.rating = r.real("rating");
    m.description = r.text("description");
    m.icon = r.text("icon");
    m.cover = r.text("cover");
    m.releaseDate = r.text("releaseDate");
    m.youtubeTrailer = r.text("youtubeTrailer");
    m.director = r.text("director");
    m.actors = r.text("actors");
    m.cast = r.text("cast");
    m.genre = r.text("genre");
    m.coverBig = r.text("coverBig");
    m.containerExtension = r.optText("containerExtension");
    m.backdropPath = r.optText("backdropPath");
    m.tmdbId = r.optInt("tmdbId");
    return unlessBad(r, std::move(m));
}

// `seasonKey` is the season the episode was filed under and serves when the episode names none
// itself. No getter used here can set `bad`, so the result needs no unlessBad.
std::optional<Episode> episodeFromJson(const Json &json, qint64 seasonKey) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    Episode e;
    e.id = r.text("id");
    e.title = r.text("title");
    e.description = r.text("description");
    e.thumbnailUrl = r.text("thumbnailUrl");
    e.videoUrl = r.text("videoUrl");
    e.seasonNumber = r.optInt("seasonNumber").value_or(seasonKey);
    e.episodeNumber = r.optInt("episodeNumber").value_or(0);
    e.containerExtension = r.text("containerExtension");
    e.durationSecs = r.optInt("durationSecs");
    return e;
}

std::optional<Series> seriesFromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    ObjectReader r{json};
    Series s;
    s.seriesId = r.text("seriesId");
    s.name = r.text("name");
    s.added = r.time("added", kEpoch);
    s.categoryId = r.text("categoryId", QStringLiteral("0"));
    s.description = r.text("description");
    s.icon = r.text("icon");
    s.releaseDate = r.text("releaseDate");
    s.youtubeTrailer = r.text("youtubeTrailer");
    s.director = r.text("director");
    s.cast = r.text("cast");
    s.genre = r.text("genre");
    s.cover = r.text("cover");
    s.rating = r.real("rating");
    s.backdropPath = r.optText("backdropPath");
    // Anything but an object here reads as no seasons, and the series is kept.
    if (const Json *seasons = r.find("seasonEpisodes"); seasons && seasons->is_object()) {
        for (auto it = seasons->begin(); it != seasons->end(); ++it) {
            bool ok = false;
            const qint64 number = fromStd(it.key()).trimmed().toLongLong(&ok);
            // A key that is no whole number is skipped with its episodes, without rejecting the
            // series.
            if (!ok) continue;
            QList<Episode> episodes;
            if (it.value().is_array()) {
                for (const Json &item : it.value()) {
                    auto e = episodeFromJson(item, number);
                    if (!e) return std::nullopt;
                    episodes.append(std::move(*e));
                }
            }
            // Reached with an empty list too, so a season whose value is not an array is still
            // listed. Keys that parse to the same number, such as "3" and "03", share one slot and
            // the one visited last wins.
            s.seasonEpisodes[number] = std::move(episodes);
        }
    }
    return unlessBad(r, std::move(s));
}

std::optional<CachedMovie> cachedMovieFromJson(const Json &json, const DateTime &now) {
    return readEntry<CachedMovie>(json, "movie", now, movieFromJson, &CachedMovie::movie);
}
std::optional<CachedSeries> cachedSeriesFromJson(const Json &json, const DateTime &now) {
    return readEntry<CachedSeries>(json, "series", now, seriesFromJson, &CachedSeries::series);
}
std::optional<CachedLiveStream> cachedLiveStreamFromJson(const Json &json, const DateTime &now) {
    return readEntry<CachedLiveStream>(json, "liveStream", now, liveStreamFromJson, &CachedLiveStream::liveStream);
}
std::optional<CachedMediaCategory> cachedCategoryFromJson(const Json &json, const DateTime &now) {
    auto entry = readEntry<CachedMediaCategory>(json, "category", now, mediaCategoryFromJson, &CachedMediaCategory::category);
    if (entry) {
        // A second reader over the same JSON, which readEntry has already found to be an object. A
        // missing or unknown type name gives movie and never rejects the entry.
        ObjectReader r{json};
        entry->type = fromNameOr<CategoryType>(r.text("type").toString(), CategoryType::movie);
    }
    return entry;
}

}  // namespace brevlin
