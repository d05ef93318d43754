#include "app/sources/xtream/XtreamReaders.h"

namespace brevlin {

namespace {

const std::initializer_list<std::string_view> kEndAliases = {"end", "stop", "stop_timestamp"};

using Fields = LenientFields;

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
    if (!stop) stop = o.get("end");
    if (!stop) stop = o.get("stop_timestamp");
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

}  // namespace

std::optional<DateTime> seriesReleaseDate(LenientFields &f) {
    return f.aliasedTime({"release_date", "releaseDate", "releasedate"}, "releaseDate");
}

QString seriesReleaseDateText(const DateTime &utc) {
    const CivilFields c = utc.toUtc().fields();
    if (c.hour == 0 && c.minute == 0 && c.second == 0 && c.microsecond == 0)
        return QStringLiteral("%1-%2-%3").arg(c.year, 4, 10, QChar('0')).arg(c.month, 2, 10, QChar('0')).arg(c.day, 2, 10, QChar('0'));
    return utc.toUtc().toIso();
}

XtreamCategory readCategory(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    return XtreamCategory{f.i("category_id"), f.s("category_name"), f.i("parent_id")};
}

XtreamLiveStreamItem readLiveStream(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamLiveStreamItem it;
    it.num = f.i("num");
    it.name = f.s("name");
    it.streamType = f.s("stream_type");
    it.streamId = f.i("stream_id");
    it.streamIcon = f.s("stream_icon");
    it.epgChannelId = f.s("epg_channel_id");
    it.added = f.t("added");
    it.customSid = f.i("custom_sid");
    it.tvArchive = f.i("tv_archive");
    it.directSource = f.s("direct_source");
    it.tvArchiveDuration = f.i("tv_archive_duration");
    it.categoryId = f.i("category_id");
    it.categoryIds = f.categoryIds();
    it.thumbnail = f.s("thumbnail");
    return it;
}

XtreamVodItem readVodStream(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamVodItem it;
    it.streamId = f.i("stream_id");
    it.num = f.i("num");
    it.name = f.s("name");
    it.title = f.s("title");
    it.year = f.s("year");
    it.streamType = f.s("stream_type");
    it.streamIcon = f.s("stream_icon");
    it.rating = f.d("rating");
    it.rating5based = f.d("rating_5based");
    it.added = f.t("added");
    it.categoryId = f.i("category_id");
    it.categoryIds = f.categoryIds();
    it.containerExtension = f.s("container_extension");
    it.customSid = f.s("custom_sid");
    it.directSource = f.s("direct_source");
    return it;
}

XtreamSeriesItem readSeriesItem(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    Fields f{o, ctx, path};
    XtreamSeriesItem it;
    if (auto date = seriesReleaseDate(f)) it.releaseDate = seriesReleaseDateText(*date);
    it.num = f.i("num");
    it.name = f.s("name");
    it.title = f.s("title");
    it.year = f.s("year");
    it.streamType = f.s("stream_type");
    it.seriesId = f.i("series_id");
    it.cover = f.s("cover");
    it.plot = f.s("plot");
    it.cast = f.s("cast");
    it.director = f.s("director");
    it.genre = f.s("genre");
    it.lastModified = f.t("last_modified");
    it.rating = f.d("rating");
    it.rating5based = f.d("rating_5based");
    it.backdropPath = f.strings("backdrop_path");
    it.youtubeTrailer = f.s("youtube_trailer");
    it.episodeRunTime = f.i("episode_run_time");
    it.categoryId = f.i("category_id");
    it.categoryIds = f.categoryIds();
    return it;
}

XtreamGeneralInformation readAccountInfo(std::optional<JsonValue> root, ParseContext &ctx) {
    const JsonPath rootPath = JsonPath::root();
    const JsonFields fields = readRootObject(root, ctx, rootPath);
    const JsonFields user = readRequiredObjectField(fields, "user_info", ctx);
    const JsonFields server = readRequiredObjectField(fields, "server_info", ctx);
    return XtreamGeneralInformation{readUserInfo(user, ctx, rootPath.field("user_info")),
                                    readServerInfo(server, ctx, rootPath.field("server_info"))};
}

XtreamShortEpg readShortEpg(std::optional<JsonValue> root, ParseContext &ctx) {
    return XtreamShortEpg{readListings(root, ctx, &readEpgEntry)};
}

XtreamEpgTable readEpgTable(std::optional<JsonValue> root, ParseContext &ctx) {
    return XtreamEpgTable{readListings(root, ctx, &readEpgTableEntry)};
}

XtreamSeriesInfo readSeriesInfo(std::optional<JsonValue> root, ParseContext &ctx) {
    const JsonPath rootPath = JsonPath::root();
    const JsonFields fields = readRootObject(root, ctx, rootPath);
    XtreamSeriesInfo info;
    const JsonPath seasonsPath = rootPath.field("seasons");
    const auto seasons = readObjectList(fields.get("seasons"), ctx, seasonsPath);
    for (qsizetype i = 0; i < seasons.size(); ++i) info.seasons.append(readSeason(seasons[i], ctx, seasonsPath.index(i)));
    info.info = readSeriesDetails(readRequiredObjectField(fields, "info", ctx), ctx, rootPath.field("info"));
    const JsonPath episodesPath = rootPath.field("episodes");
    if (auto episodes = readObject(fields.get("episodes"), ctx, episodesPath)) {
        for (const auto &season : episodes->fields()) {
            const JsonPath seasonPath = episodesPath.field(season.key);
            QList<XtreamEpisode> list;
            const auto objects = readObjectList(season.value, ctx, seasonPath);
            for (qsizetype i = 0; i < objects.size(); ++i) list.append(readEpisode(objects[i], ctx, seasonPath.index(i)));
            info.episodes.append({QString::fromUtf8(season.key.data(), qsizetype(season.key.size())), std::move(list)});
        }
    }
    return info;
}

}  // namespace brevlin
