#include "app/sources/xtream/XtreamConversions.h"

#include <QStringDecoder>

namespace brevlin {

namespace {

// Takes the place of a missing last-modified time, since a series record's added time is no
// optional here.
const DateTime kConvertedEpoch = DateTime::fromMicros(0, false);

// A missing id becomes "0", the same text the list readers store, so records from both roads agree
// on what "no id" looks like.
QString idText(const Opt<qint64> &id, const char *fallback = "0") {
    return id ? QString::number(*id) : QString::fromLatin1(fallback);
}
std::optional<DateTime> local(const Opt<DateTime> &t) { return t ? std::optional(t->toLocal()) : std::nullopt; }

bool printable(char32_t cp) {
    // These ASCII signs belong to Unicode's symbol categories, which the switch below doesn't
    // accept, so they are let through by hand. Other symbols, such as a euro sign, count as not
    // printable and use up part of the 10% that decodeBase64Title tolerates.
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

QString serverInfoTimeText(const DateTime &utc) {
    QString s = utc.toUtc().toIso();
    // Index 10 is the "T" after a ten-character date, so this holds for four-digit years.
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
    // A panel that left the flag out is kept apart from one that answered false: the record's
    // field is then not touched.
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
    // Plain short words can be well-formed Base64 by chance: "Breaking" has 8 letters, all in the
    // alphabet. Below 12 characters a digit, "=", "+" or "/" is therefore required as a hint.
    // "TmV3cw==" has one and decodes to "News"; "Breaking" has none and is returned as it came.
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
    // The decoder converts lazily, at the assignment to a QString; hasError() means something only
    // after that. The stateless flag makes a sequence cut off at the end count as an error too.
    const QString out = utf8.decode(decoded.decoded);
    if (utf8.hasError() || out.isEmpty()) return text;
    qsizetype total = 0, good = 0;
    for (char32_t cp : out.toUcs4()) {
        if (cp == 0xFFFD || cp == 127 || (cp < 32 && cp != 9 && cp != 10 && cp != 13)) return text;
        ++total;
        if (printable(cp)) ++good;
    }
    // Whole numbers keep the 90% limit exact: 9 printable of 10 pass (90 against 90), 8 of 10
    // don't (80 against 90) and the text stays undecoded.
    if (good * 10 < total * 9) return text;
    return out.trimmed();
}

namespace {
// Serves both guide entry types, which name these fields alike. The caller chooses the end because
// only the short guide's entry has a separate stop.
template <typename Entry>
std::optional<EpgProgram> entryToProgramme(const Entry &e, const Opt<DateTime> &end) {
    if (!e.title) return std::nullopt;
    EpgProgram p;
    // An empty title decodes to nothing and falls back to itself, so the programme is kept; an
    // empty description becomes absent instead.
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
        // A start of 10:00 without an end counts as ending at 10:30: it is still current at 10:29
        // and over at 10:30, because the end must lie strictly after now. An entry with neither
        // time is passed over.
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
    s.added = d.lastModified ? d.lastModified->toLocal() : kConvertedEpoch;
    s.categoryId = idText(d.categoryId);
    s.description = d.plot.value_or(QString());
    s.icon = d.cover.value_or(QString());
    // The date is written in full even at midnight, as "2020-05-01T00:00:00.000Z"; the year text
    // is used only when there is no date.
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
        // A key that is no number goes to season 0. The list is assigned, not appended, so when
        // two keys give the same number, as "1" and "01" do, the later one's episodes stay.
        s.seasonEpisodes[ok ? number : 0] = std::move(list);
    }
    s.backdropPath = d.backdropPath && !d.backdropPath->isEmpty() ? d.backdropPath->first() : QString();
    return s;
}

}  // namespace brevlin
