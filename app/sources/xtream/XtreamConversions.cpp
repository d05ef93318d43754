#include "app/sources/xtream/XtreamConversions.h"

#include "app/sources/xtream/XtreamReaders.h"

#include <QStringDecoder>

#include <charconv>

namespace brevlin {

namespace {

const DateTime kEpoch = DateTime::fromMicros(0, false);

QString idText(const Opt<qint64> &id, const char *fallback = "0") {
    return id ? QString::number(*id) : QString::fromLatin1(fallback);
}
std::optional<DateTime> local(const Opt<DateTime> &t) { return t ? std::optional(t->toLocal()) : std::nullopt; }
QString take(Opt<QString> &s) { return s ? std::move(*s) : QString(); }

bool printable(char32_t cp) {
    if (cp == U'$' || cp == U'+' || cp == U'<' || cp == U'=' || cp == U'>' || cp == U'^' || cp == U'`' || cp == U'|' || cp == U'~')
        return true;
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Punctuation_Connector: case QChar::Punctuation_Dash: case QChar::Punctuation_Open:
    case QChar::Punctuation_Close: case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return QChar::isSpace(cp);
    }
}

}  // namespace

MediaCategory categoryToMediaCategory(const XtreamCategory &c) {
    return MediaCategory{idText(c.categoryId), c.categoryName.value_or(QString())};
}

LiveStream liveItemToLiveStream(XtreamLiveStreamItem it) {
    LiveStream s;
    s.name = take(it.name);
    s.iconUrl = std::move(it.streamIcon);
    s.categoryId = idText(it.categoryId);
    if (it.streamId) s.streamId = QString::number(*it.streamId);
    s.tvArchive = it.tvArchive;
    s.tvArchiveDuration = it.tvArchiveDuration;
    s.channelId = std::move(it.epgChannelId);
    return s;
}

Movie vodItemToMovie(XtreamVodItem it) {
    Movie m;
    m.streamId = idText(it.streamId);
    m.name = take(it.name);
    m.added = it.added ? it.added->toLocal() : kEpoch;
    m.categoryId = idText(it.categoryId);
    m.rating = it.rating.value_or(0);
    m.icon = take(it.streamIcon);
    m.cover = m.icon;  // one shared text for all three
    m.coverBig = m.icon;
    m.containerExtension = std::move(it.containerExtension);
    return m;
}

Series seriesItemToSeries(XtreamSeriesItem it) {
    Series s;
    s.seriesId = idText(it.seriesId);
    s.name = take(it.name);
    s.added = it.lastModified ? it.lastModified->toLocal() : kEpoch;
    s.categoryId = idText(it.categoryId);
    s.description = take(it.plot);
    s.icon = take(it.cover);
    s.cover = s.icon;
    s.releaseDate = it.releaseDate ? std::move(*it.releaseDate) : take(it.year);
    s.youtubeTrailer = take(it.youtubeTrailer);
    s.director = take(it.director);
    s.cast = take(it.cast);
    s.genre = take(it.genre);
    s.rating = it.rating.value_or(0);
    s.backdropPath = it.backdropPath && !it.backdropPath->isEmpty() ? it.backdropPath->first() : QString();
    return s;
}

namespace {
template <typename Record, typename Item>
QList<Record> mapMoving(QList<Item> &&items, Record (*convert)(Item)) {
    QList<Record> out;
    out.reserve(items.size());
    for (auto &it : items) out.append(convert(std::move(it)));
    items.clear();
    return out;
}
}  // namespace

QList<LiveStream> liveItemsToLiveStreams(QList<XtreamLiveStreamItem> &&items) { return mapMoving(std::move(items), &liveItemToLiveStream); }
QList<Movie> vodItemsToMovies(QList<XtreamVodItem> &&items) { return mapMoving(std::move(items), &vodItemToMovie); }
QList<Series> seriesItemsToSeries(QList<XtreamSeriesItem> &&items) { return mapMoving(std::move(items), &seriesItemToSeries); }

namespace {

Text utf8Text(std::string_view s) { return Text::fromUtf8(QByteArrayView(s.data(), qsizetype(s.size()))); }

// Decimal ids fit a record text's inline room: no allocation.
Text numberText(qint64 n) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return utf8Text(std::string_view(buf, size_t(end - buf)));
}
Text recordIdText(const Opt<qint64> &id) { return id ? numberText(*id) : Text("0"); }

// The text rule straight into a record's UTF-8 text: a panel's strings are copied as they were
// decoded, without a round trip through UTF-16; other values go the general way.
std::optional<Text> recordText(LenientFields &f, std::string_view key) {
    const auto v = f.o.get(key);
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
    if (c.hour != 0 || c.minute != 0 || c.second != 0 || c.microsecond != 0 || c.year < 0 || c.year > 9999)
        return Text(seriesReleaseDateText(utc));
    char buf[10];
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
    if (const auto v = f.o.get(key); v && v->is_array()) {
        const auto array = v->get_array().value_unsafe();
        bool allStrings = true;
        for (JsonValue item : array) allStrings = allStrings && item.is_string();
        if (allStrings) return array.size() > 0 ? utf8Text(array.at(0).value_unsafe().get_string().value_unsafe()) : Text();
    }
    const auto texts = f.strings(key);
    return texts && !texts->isEmpty() ? Text(texts->first()) : Text();
}

// The record readers below read the same fields in the same order as the item readers (so the
// warnings are the same), but only check the fields the records drop instead of building them.

}  // namespace

LiveStream readLiveStreamRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path) {
    LenientFields f{o, ctx, path};
    LiveStream s;
    f.checkI("num");
    if (auto name = recordText(f, "name")) s.name = std::move(*name);
    f.checkS("stream_type");
    if (auto id = f.i("stream_id")) s.streamId = numberText(*id);
    s.iconUrl = optionalRecordText(f, "stream_icon");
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
    const auto releaseDate = seriesReleaseDate(f);
    if (releaseDate) s.releaseDate = releaseDateRecordText(*releaseDate);
    f.checkI("num");
    if (auto name = recordText(f, "name")) s.name = std::move(*name);
    f.checkS("title");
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
    s.backdropPath = firstRecordText(f, "backdrop_path");
    if (auto trailer = recordText(f, "youtube_trailer")) s.youtubeTrailer = std::move(*trailer);
    f.checkI("episode_run_time");
    s.categoryId = recordIdText(f.i("category_id"));
    f.checkCategories();
    return s;
}

QString serverInfoTimeText(const DateTime &utc) {
    QString s = utc.toUtc().toIso();
    s[10] = ' ';
    return s;
}

ServerInfo toServerInfo(const XtreamGeneralInformation &info) {
    const auto &u = info.userInfo;
    const auto &srv = info.serverInfo;
    auto time = [](const Opt<DateTime> &t) { return t ? std::optional(serverInfoTimeText(*t)) : std::nullopt; };
    auto number = [](const Opt<qint64> &n) { return n ? std::optional(QString::number(*n)) : std::nullopt; };
    ServerInfo s;
    s.status = u.status.value_or(QStringLiteral("unknown"));
    s.expDate = time(u.expDate);
    s.maxConnections = number(u.maxConnections);
    s.activeCons = number(u.activeCons);
    s.createdAt = time(u.createdAt);
    if (u.auth) s.auth = *u.auth ? 1 : 0;
    if (u.isTrial) s.isTrial = *u.isTrial ? QStringLiteral("true") : QStringLiteral("false");
    s.message = u.message;
    s.url = srv.url;
    s.port = number(srv.port);
    s.httpsPort = number(srv.httpsPort);
    s.serverProtocol = srv.serverProtocol;
    s.timezone = srv.timezone;
    s.timeNow = time(srv.timeNow);
    s.allowedOutputFormats = u.allowedOutputFormats.value_or(QList<QString>());
    return s;
}

std::optional<QString> decodeBase64Title(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return text;
    if (trimmed.size() < 12) {
        bool hint = false;
        for (QChar c : trimmed) hint = hint || c == '=' || c == '+' || c == '/' || (c >= '0' && c <= '9');
        if (!hint) return text;
    }
    if (trimmed.size() % 4 != 0) return text;
    const QByteArray ascii = trimmed.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString out = utf8.decode(decoded.decoded);
    if (utf8.hasError() || out.isEmpty()) return text;
    qsizetype total = 0, good = 0;
    for (char32_t cp : out.toUcs4()) {
        if (cp == 0xFFFD || cp == 127 || (cp < 32 && cp != 9 && cp != 10 && cp != 13)) return text;
        ++total;
        if (printable(cp)) ++good;
    }
    if (good * 10 < total * 9) return text;
    return out.trimmed();
}

namespace {
template <typename Entry>
std::optional<EpgProgram> entryToProgramme(const Entry &e, const Opt<DateTime> &end) {
    if (!e.title) return std::nullopt;
    EpgProgram p;
    p.title = decodeBase64Title(e.title).value_or(*e.title);
    p.description = decodeBase64Title(e.description);
    p.startTime = local(e.startTimestamp ? e.startTimestamp : e.start);
    p.endTime = local(end);
    return p;
}
}  // namespace

std::optional<EpgProgram> shortEpgEntryToProgramme(const XtreamShortEpgEntry &e) {
    return entryToProgramme(e, e.stopTimestamp ? e.stopTimestamp : e.end ? e.end : e.stop);
}

std::optional<EpgProgram> epgTableEntryToProgramme(const XtreamEpgEntry &e) {
    return entryToProgramme(e, e.stopTimestamp ? e.stopTimestamp : e.end);
}

EpgData shortEpgToEpgData(const XtreamShortEpg &epg, const QString &channelId, const QString &channelName) {
    QList<EpgProgram> programmes;
    for (const auto &e : epg.entries)
        if (auto p = shortEpgEntryToProgramme(e)) programmes.append(std::move(*p));
    return EpgData::of(channelId, channelName, std::move(programmes));
}

bool hasCurrentOrUpcomingEntry(const QList<EpgProgram> &programmes, const DateTime &now) {
    for (const auto &p : programmes) {
        std::optional<DateTime> end = p.endTime;
        if (!end && p.startTime) end = p.startTime->addSeconds(30 * 60);
        if (end && end->isAfter(now)) return true;
    }
    return false;
}

XtreamLiveStreamItem liveItemForStream(qint64 streamId, const QString &channelKey, const QString &channelName) {
    XtreamLiveStreamItem item;
    item.name = channelName;
    item.streamId = streamId;
    item.epgChannelId = channelKey;
    return item;
}

XtreamSeriesItem seriesItemForId(qint64 seriesId) {
    XtreamSeriesItem item;
    item.seriesId = seriesId;
    return item;
}

QSet<QString> wantedGuideChannels(const QList<LiveStream> &cachedChannels) {
    QSet<QString> out;
    for (const auto &c : cachedChannels)
        if (c.channelId && !c.channelId->isEmpty()) out.insert(*c.channelId);
    return out;
}

Episode episodeToEpisode(const XtreamEpisode &e) {
    Episode out;
    out.id = idText(e.id);
    out.title = e.title.value_or(QString());
    out.description = e.info.plot.value_or(QString());
    out.thumbnailUrl = e.info.movieImage.value_or(QString());
    out.seasonNumber = e.season.value_or(1);
    out.episodeNumber = e.episodeNum.value_or(0);
    out.containerExtension = e.containerExtension.value_or(QString());
    out.durationSecs = e.info.durationSecs;
    return out;
}

Series seriesInfoToSeries(const XtreamSeriesInfo &info, const QString &seriesId) {
    const auto &d = info.info;
    Series s;
    s.seriesId = seriesId;
    s.name = d.name.value_or(QString());
    s.added = d.lastModified ? d.lastModified->toLocal() : kEpoch;
    s.categoryId = idText(d.categoryId);
    s.description = d.plot.value_or(QString());
    s.icon = d.cover.value_or(QString());
    s.releaseDate = d.releaseDate ? d.releaseDate->toUtc().toIso() : d.year.value_or(QString());
    s.youtubeTrailer = d.youtubeTrailer.value_or(QString());
    s.director = d.director.value_or(QString());
    s.cast = d.cast.value_or(QString());
    s.genre = d.genre.value_or(QString());
    s.cover = s.icon;
    s.rating = d.rating.value_or(0);
    for (const auto &[key, episodes] : info.episodes) {
        bool ok = false;
        const qint64 number = key.toLongLong(&ok);
        QList<Episode> list;
        list.reserve(episodes.size());
        for (const auto &e : episodes) list.append(episodeToEpisode(e));
        s.seasonEpisodes[ok ? number : 0] = std::move(list);
    }
    s.backdropPath = d.backdropPath && !d.backdropPath->isEmpty() ? d.backdropPath->first() : QString();
    return s;
}

}  // namespace brevlin
