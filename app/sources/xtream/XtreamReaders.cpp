#include "app/sources/xtream/XtreamReaders.h"

#include <charconv>

namespace brevlin {

namespace {

// The array behind this list lives as long as the namespace-scope object itself, so passing the
// list on leaves nothing dangling.
const std::initializer_list<std::string_view> kEndAliases = {"end", "stop", "stop_timestamp"};
// Stands in for a missing "added" or "last_modified" time in movie and series records.
const DateTime kEpoch = DateTime::fromMicros(0, false);

using Fields = LenientFields;

// A series' release date under any of the names panels give it; warnings name it "releaseDate".
std::optional<DateTime> seriesReleaseDate(LenientFields &f) {
    return f.aliasedTime({"release_date", "releaseDate", "releasedate"}, "releaseDate");
}

// "YYYY-MM-DD" at UTC midnight, else the ISO text in UTC with milliseconds.
QString seriesReleaseDateText(const DateTime &utc) {
    // The parts are taken in UTC because a UTC midnight seen in another zone has a different hour,
    // and often a different date. The only caller, releaseDateRecordText, writes midnights of the
    // years 0 to 9999 itself, so the short form here serves years outside that range.
    const CivilFields c = utc.toUtc().fields();
    if (c.hour == 0 && c.minute == 0 && c.second == 0 && c.microsecond == 0)
        return QStringLiteral("%1-%2-%3").arg(c.year, 4, 10, QChar('0')).arg(c.month, 2, 10, QChar('0')).arg(c.day, 2, 10, QChar('0'));
    return utc.toUtc().toIso();
}

// The walk both guide answers share: the function pointer decides the entry type and how one entry
// is read. An answer without "epg_listings" gives an empty list, not a failure.
template <typename Entry>
QList<Entry> readListings(std::optional<JsonValue> root, ParseContext &ctx,
                          Entry (*readEntry)(const JsonFields &, ParseContext &, const JsonPath &)) {
    const JsonPath rootPath = JsonPath::root();
    const JsonFields fields = readRootObject(root, ctx, rootPath);
    QList<Entry> out;
    auto listings = fields.get("epg_listings");
    if (!listings) return out;
    const JsonPath listPath = rootPath.field("epg_listings");
    const auto objects = readObjectList(listings, ctx, listPath);
    for (qsizetype i = 0; i < objects.size(); ++i) out.append(readEntry(objects[i], ctx, listPath.index(i)));
    return out;
}

// Two overloads let readListingFields serve both entry types: the short guide keeps a missing
// channel id as an empty optional, the table stores an empty text.
void setChannelId(Opt<QString> &out, Opt<QString> v) { out = std::move(v); }
void setChannelId(QString &out, Opt<QString> v) { out = v.value_or(QString()); }

// The fields both guide listings share, in their reading order.
template <typename Entry>
void readListingFields(Entry &e, Fields &f) {
    e.end = f.aliasedTime(kEndAliases, "end");
    e.id = f.i("id");
    e.epgId = f.i("epg_id");
    e.title = f.s("title");
    e.lang = f.s("lang");
    e.start = f.t("start");
    e.description = f.s("description");
    setChannelId(e.channelId, f.s("channel_id"));
    e.startTimestamp = f.t("start_timestamp");
    e.stopTimestamp = f.t("stop_timestamp");
}

XtreamShortEpgEntry readEpgEntry(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamShortEpgEntry e;
    readListingFields(e, f);
    // The stop: the first present of "stop", "end", "stop_timestamp", without conflict warnings.
    std::optional<JsonValue> stop = o.get("stop");
    // The fallback depends on whether a name is there, not on whether its value can be read. A
    // "stop" that holds no valid time is therefore not replaced by "end".
    if (!stop) stop = o.get("end");
    if (!stop) stop = o.get("stop_timestamp");
    // Warnings name "stop" even when the value came from one of the other two names.
    e.stop = coerceDateTime(stop, ctx, path.field("stop"));
    return e;
}

XtreamEpgEntry readEpgTableEntry(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamEpgEntry e;
    readListingFields(e, f);
    e.nowPlaying = f.b("now_playing").value_or(false);
    e.hasArchive = f.b("has_archive").value_or(false);
    return e;
}

// The values go into the struct by position, and a braced list is evaluated from left to right.
// The order here must match XtreamSeason's fields, and it also fixes the order of the warnings.
XtreamSeason readSeason(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    return XtreamSeason{f.t("air_date"), f.i("episode_count"), f.i("id"), f.s("name"), f.s("overview"),
                        f.i("season_number"), f.d("vote_average"), f.s("cover"), f.s("cover_big")};
}

XtreamSeriesDetails readSeriesDetails(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamSeriesDetails d;
    d.name = f.s("name");
    d.title = f.s("title");
    d.year = f.s("year");
    d.cover = f.s("cover");
    d.plot = f.s("plot");
    d.cast = f.s("cast");
    d.director = f.s("director");
    d.genre = f.s("genre");
    d.releaseDate = seriesReleaseDate(f);
    d.lastModified = f.t("last_modified");
    d.rating = f.d("rating");
    d.rating5based = f.d("rating_5based");
    d.backdropPath = f.strings("backdrop_path");
    d.youtubeTrailer = f.s("youtube_trailer");
    d.episodeRunTime = f.i("episode_run_time");
    d.categoryId = f.i("category_id");
    d.categoryIds = f.categoryIds();
    return d;
}

XtreamEpisodeInfo readEpisodeInfo(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    return XtreamEpisodeInfo{f.i("tmdb_id"), f.t("release_date"), f.s("plot"), f.i("duration_secs"), f.s("duration"),
                             f.s("movie_image"), f.i("bitrate"), f.d("rating"), f.i("season"), f.s("cover_big")};
}

XtreamEpisode readEpisode(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamEpisode e;
    const JsonPath infoPath = path.field("info");
    // An episode without a usable "info" object is read from an empty set of fields, so its
    // details are simply absent and the episode itself is kept. The path still ends in "info", so
    // warnings point at the right place.
    e.info = readEpisodeInfo(readObject(o.get("info"), ctx, infoPath).value_or(JsonFields()), ctx, infoPath);
    e.id = f.i("id");
    e.episodeNum = f.i("episode_num");
    e.title = f.s("title");
    e.containerExtension = f.s("container_extension");
    e.subtitles = f.strings("subtitles");
    e.customSid = f.s("custom_sid");
    e.added = f.t("added");
    e.season = f.i("season");
    e.directSource = f.s("direct_source");
    return e;
}

// Goes by position like readSeason: the order must match the fields of XtreamUserInfo.
XtreamUserInfo readUserInfo(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    return XtreamUserInfo{f.s("username"), f.s("password"), f.s("message"), f.b("auth"), f.s("status"), f.t("exp_date"),
                          f.b("is_trial"), f.i("active_cons"), f.t("created_at"), f.i("max_connections"),
                          f.strings("allowed_output_formats")};
}

XtreamServerInfo readServerInfo(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    return XtreamServerInfo{f.b("xui"), f.s("version"), f.i("revision"), f.s("url"), f.i("port"), f.i("https_port"),
                            f.s("server_protocol"), f.i("rtmp_port"), f.t("timestamp_now"), f.t("time_now"), f.s("timezone")};
}

// The length comes from the view, so the bytes need no terminating zero; numberText and
// releaseDateRecordText pass buffers without one.
Text utf8Text(std::string_view s) { return Text::fromUtf8(QByteArrayView(s.data(), qsizetype(s.size()))); }

// Decimal ids fit a record text's inline room: no allocation.
Text numberText(qint64 n) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion can't run
    // out of room and its error code needs no check.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return utf8Text(std::string_view(buf, size_t(end - buf)));
}
Text recordIdText(const Opt<qint64> &id) { return id ? numberText(*id) : Text("0"); }

// The text rule straight into a record's UTF-8 text: a panel's strings are copied as they were
// decoded, without a round trip through UTF-16; other values go the general way.
std::optional<Text> recordText(LenientFields &f, std::string_view key) {
    const auto v = f.o.get(key);
    // The unchecked access is allowed only because is_string() was tested just before it. Numbers
    // and other values go through coerceString, which applies the general text rule with its
    // warnings.
    if (v && v->is_string()) return utf8Text(v->get_string().value_unsafe());
    auto s = coerceString(v, f.ctx, f.path.field(key));
    return s ? std::optional(Text(*s)) : std::nullopt;
}
OptionalText optionalRecordText(LenientFields &f, std::string_view key) {
    auto t = recordText(f, key);
    return t ? OptionalText(std::move(*t)) : OptionalText();
}

// A series release date as seriesReleaseDateText gives it, the common midnight form written
// straight into an inline text.
Text releaseDateRecordText(const DateTime &utc) {
    const CivilFields c = utc.toUtc().fields();
    // The quick form has exactly four digits for the year, so years outside 0 to 9999 take the
    // general way, as does any time other than midnight.
    if (c.hour != 0 || c.minute != 0 || c.second != 0 || c.microsecond != 0 || c.year < 0 || c.year > 9999)
        return Text(seriesReleaseDateText(utc));
    char buf[10];
    // Writes a number from its last digit to its first, padding with zeros on the left: digits(5,
    // 2, 5) puts "5" at index 6 and "0" at index 5, which gives the "05" in "2020-05-01".
    auto digits = [&](int at, int len, int value) {
        for (int i = at + len - 1; i >= at; --i, value /= 10) buf[i] = char('0' + value % 10);
    };
    digits(0, 4, c.year);
    buf[4] = '-';
    digits(5, 2, c.month);
    buf[7] = '-';
    digits(8, 2, c.day);
    return utf8Text(std::string_view(buf, sizeof buf));
}

// The first entry of a list of texts as the list-of-texts rule reads it, without building the
// list when it holds only strings (nothing to warn about then).
Text firstRecordText(LenientFields &f, std::string_view key) {
    // The whole list is checked, not just its first entry, because a later entry that is no string
    // may deserve a warning. ["a", "b"] gives "a" at once and [] gives an empty text, while ["a",
    // 5] goes through strings(), as does a value that is no list.
    if (const auto v = f.o.get(key); v && v->is_array()) {
        const auto array = v->get_array().value_unsafe();
        bool allStrings = true;
        for (JsonValue item : array) allStrings = allStrings && item.is_string();
        if (allStrings) return array.size() > 0 ? utf8Text(array.at(0).value_unsafe().get_string().value_unsafe()) : Text();
    }
    const auto texts = f.strings(key);
    return texts && !texts->isEmpty() ? Text(texts->first()) : Text();
}

}  // namespace

// Goes by position into XtreamCategory, so the three reads must keep the order of its fields.
XtreamCategory readCategory(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    return XtreamCategory{f.i("category_id"), f.s("category_name"), f.i("parent_id")};
}

// The three list readers read every field of the panel's item in the answer's order, so a bad
// value warns in a field the record drops too; those fields are checked, not built.

LiveStream readLiveStreamRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    LenientFields f{o, ctx, path};
    LiveStream s;
    f.checkI("num");
    // When no name can be read, the record keeps its own default; the same holds for the other
    // fields set behind such a test.
    if (auto name = recordText(f, "name")) s.name = std::move(*name);
    f.checkS("stream_type");
    // A live stream without an id keeps the record's default id here, whereas movies, series and
    // category ids get "0" through recordIdText.
    if (auto id = f.i("stream_id")) s.streamId = numberText(*id);
    s.iconUrl = optionalRecordText(f, "stream_icon");
    // Stays optional, because wantedGuideChannels takes a channel into the guide only when this is
    // present and not empty.
    s.channelId = optionalRecordText(f, "epg_channel_id");
    f.checkT("added");
    f.checkI("custom_sid");
    s.tvArchive = f.i("tv_archive");
    f.checkS("direct_source");
    s.tvArchiveDuration = f.i("tv_archive_duration");
    s.categoryId = recordIdText(f.i("category_id"));
    f.checkCategories();
    f.checkS("thumbnail");
    return s;
}

Movie readMovieRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    LenientFields f{o, ctx, path};
    Movie m;
    // Read before "num", so a warning about the id comes ahead of the other fields' warnings.
    m.streamId = recordIdText(f.i("stream_id"));
    f.checkI("num");
    if (auto name = recordText(f, "name")) m.name = std::move(*name);
    f.checkS("title");
    f.checkS("year");
    f.checkS("stream_type");
    if (auto icon = recordText(f, "stream_icon")) m.icon = std::move(*icon);
    m.cover = m.icon;  // one shared text for all three
    m.coverBig = m.icon;
    m.rating = f.d("rating").value_or(0);
    f.checkD("rating_5based");
    const auto added = f.t("added");
    // The panel's instant is turned into local time, as the records hold it; a movie without a
    // readable time gets the epoch.
    m.added = added ? added->toLocal() : kEpoch;
    m.categoryId = recordIdText(f.i("category_id"));
    f.checkCategories();
    m.containerExtension = optionalRecordText(f, "container_extension");
    f.checkS("custom_sid");
    f.checkS("direct_source");
    return m;
}

Series readSeriesRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    LenientFields f{o, ctx, path};
    Series s;
    // Has to be known before "year" is reached, because it decides what that field is used for.
    const auto releaseDate = seriesReleaseDate(f);
    if (releaseDate) s.releaseDate = releaseDateRecordText(*releaseDate);
    f.checkI("num");
    if (auto name = recordText(f, "name")) s.name = std::move(*name);
    f.checkS("title");
    // The year is a substitute for the date. With a release date of 2020-05-01 and a year of
    // "2019" the record holds "2020-05-01" and the year is only checked for warnings; without a
    // readable date the record holds "2019".
    if (releaseDate) f.checkS("year");
    else if (auto year = recordText(f, "year")) s.releaseDate = std::move(*year);
    f.checkS("stream_type");
    s.seriesId = recordIdText(f.i("series_id"));
    if (auto cover = recordText(f, "cover")) s.icon = std::move(*cover);
    s.cover = s.icon;
    if (auto plot = recordText(f, "plot")) s.description = std::move(*plot);
    if (auto cast = recordText(f, "cast")) s.cast = std::move(*cast);
    if (auto director = recordText(f, "director")) s.director = std::move(*director);
    if (auto genre = recordText(f, "genre")) s.genre = std::move(*genre);
    const auto lastModified = f.t("last_modified");
    s.added = lastModified ? lastModified->toLocal() : kEpoch;
    s.rating = f.d("rating").value_or(0);
    f.checkD("rating_5based");
    // The record has room for one backdrop, so only the first of the list is kept.
    s.backdropPath = firstRecordText(f, "backdrop_path");
    if (auto trailer = recordText(f, "youtube_trailer")) s.youtubeTrailer = std::move(*trailer);
    f.checkI("episode_run_time");
    s.categoryId = recordIdText(f.i("category_id"));
    f.checkCategories();
    return s;
}

// Looks up both objects before reading the fields of either. The result has no place for a
// failure: what the panel left out shows as empty optionals, which toServerInfo then passes on or
// replaces.
XtreamGeneralInformation readAccountInfo(std::optional<JsonValue> root, ParseContext &ctx) {
    const JsonPath rootPath = JsonPath::root();
    const JsonFields fields = readRootObject(root, ctx, rootPath);
    const JsonFields user = readRequiredObjectField(fields, "user_info", ctx);
    const JsonFields server = readRequiredObjectField(fields, "server_info", ctx);
    return XtreamGeneralInformation{readUserInfo(user, ctx, rootPath.field("user_info")),
                                    readServerInfo(server, ctx, rootPath.field("server_info"))};
}

// The entry reader passed here is what makes the shared walk produce short guide entries.
XtreamShortEpg readShortEpg(std::optional<JsonValue> root, ParseContext &ctx) {
    return XtreamShortEpg{readListings(root, ctx, &readEpgEntry)};
}

XtreamEpgTable readEpgTable(std::optional<JsonValue> root, ParseContext &ctx) {
    return XtreamEpgTable{readListings(root, ctx, &readEpgTableEntry)};
}

// Reads the three parts in a fixed order: seasons, details, episodes. The parts aren't matched
// against each other, so a season may have no episodes and an episode list may have no season
// entry.
XtreamSeriesInfo readSeriesInfo(std::optional<JsonValue> root, ParseContext &ctx) {
    const JsonPath rootPath = JsonPath::root();
    const JsonFields fields = readRootObject(root, ctx, rootPath);
    XtreamSeriesInfo info;
    const JsonPath seasonsPath = rootPath.field("seasons");
    const auto seasons = readObjectList(fields.get("seasons"), ctx, seasonsPath);
    for (qsizetype i = 0; i < seasons.size(); ++i) info.seasons.append(readSeason(seasons[i], ctx, seasonsPath.index(i)));
    info.info = readSeriesDetails(readRequiredObjectField(fields, "info", ctx), ctx, rootPath.field("info"));
    const JsonPath episodesPath = rootPath.field("episodes");
    // When "episodes" is missing or gives no object, the list stays empty, and seriesInfoToSeries
    // then adds no seasons to the record.
    if (auto episodes = readObject(fields.get("episodes"), ctx, episodesPath)) {
        // The object's keys are the season names and its values the episode lists. Walking the
        // fields instead of looking up numbers keeps any key the panel chose.
        for (const auto &season : episodes->fields()) {
            const JsonPath seasonPath = episodesPath.field(season.key);
            QList<XtreamEpisode> list;
            const auto objects = readObjectList(season.value, ctx, seasonPath);
            for (qsizetype i = 0; i < objects.size(); ++i) list.append(readEpisode(objects[i], ctx, seasonPath.index(i)));
            // The key is copied into a QString by its length, so the model doesn't depend on the
            // parsed document. Appending keeps a repeated key as a second pair; sorting out
            // duplicates is left to the conversion.
            info.episodes.append({QString::fromUtf8(season.key.data(), qsizetype(season.key.size())), std::move(list)});
        }
    }
    return info;
}

}  // namespace brevlin
