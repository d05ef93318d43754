/*
 * Turns the opened item, its loaded details and the stored progress into what a detail page shows
 * and what the player starts with. Absent input is no error: it comes back as none, an empty text
 * or a default value. The next-episode search sorts the episodes itself, while the start index
 * counts in the list it is handed, so that list must come from the same ordering for the two to
 * agree. One 95 % test decides for both the button's label and the start index when an episode
 * counts as finished.
 */
#include "app/browse/ContentDetailRules.h"

#include "app/browse/BrowseKind.h"
#include "app/core/ExternalLinks.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace brevlin {

namespace {

// Makes a missing text and an empty one look alike, so callers need a single isEmpty test.
QString textOrEmpty(const OptionalText &t) { return t.has_value() ? (*t).toString() : QString(); }

// The dot before the domain matters: m.youtube.com passes, while notyoutube.com does not. The
// short host is accepted only as it stands, without subdomains.
bool isTrailerHost(const QString &host) {
    const QString h = host.toLower();
    return h == kYoutubeShortHost || h == kYoutubeDomain || h.endsWith(QLatin1Char('.') + kYoutubeDomain);
}

// The first range drops everything outside the Basic Multilingual Plane, so rare ideographs go
// along with the emoji. The variation selector and the zero-width joiner are listed because they
// would stay behind, invisible, once their emoji are gone.
bool isStrippedCodePoint(char32_t c) {
    return (c >= 0x10000 && c <= 0x10FFFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0xE000 && c <= 0xF8FF) || c == 0xFE0F || c == 0xFFFD || c == 0x200D || (c >= 0x0250 && c <= 0x02FF) ||
           (c >= 0x1D00 && c <= 0x1DBF) || (c >= 0x2070 && c <= 0x209F);
}

}  // namespace

// Compares exact meta types and converts nothing, so an invalid variant or another type ends as
// monostate.
DetailItem detailItemOf(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<Movie>()) return value.value<Movie>();
    if (value.metaType() == QMetaType::fromType<Series>()) return value.value<Series>();
    if (value.metaType() == QMetaType::fromType<LiveStream>()) return value.value<LiveStream>();
    return std::monostate{};
}

std::optional<QString> contentIdOf(const DetailItem &item) {
    if (const auto *m = std::get_if<Movie>(&item)) return m->streamId.toString();
    if (const auto *s = std::get_if<Series>(&item)) return s->seriesId.toString();
    if (const auto *l = std::get_if<LiveStream>(&item)) {
        if (l->streamId.has_value()) return (*l->streamId).toString();
    }
    return std::nullopt;
}

// An episode's entry is found by its series: with stream id 501 and series id 40 it matches "40",
// not "501". The type test keeps a movie and a series with equal ids apart.
std::optional<ContinueWatchingEntry> progressEntryFor(const ContinueWatchingState &state, const std::optional<QString> &id,
                                                      StreamType type) {
    if (!id || id->isEmpty()) return std::nullopt;
    for (const auto &e : continueWatchingEntries(state))
        if (e.streamType == type && e.seriesId.value_or(e.streamId) == *id) return e;
    return std::nullopt;
}

std::optional<QString> trailerLinkOf(const QString &trailerText) {
    const QString text = trailerText.trimmed();
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression videoId(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    // The bare id is tried first, because it is no link and would fail the web link test below.
    if (videoId.match(text).hasMatch()) return QStringLiteral("https://%1/watch?v=%2").arg(kYoutubeWebHost, text);
    // Only https: the frame's launch test also admits store schemes, which a trailer never needs.
    if (!isWebLink(text)) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A text that strict parsing rejects has an empty host, so it fails here too.
    if (!isTrailerHost(url.host())) return std::nullopt;
    return text;
}

QList<Episode> orderedEpisodes(const Series &series) {
    QList<Episode> out;
    for (const auto &[season, episodes] : series.seasonEpisodes) {  // std::map: ascending seasons
        QList<Episode> sorted = episodes;
        // The stable sort keeps the source's order among equal episode numbers, so repeated calls
        // put an episode at the same index.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Episode &a, const Episode &b) { return a.episodeNumber < b.episodeNumber; });
        out += sorted;
    }
    return out;
}

// The search runs over the flattened list, so the last episode of one season is followed by the
// first of the next season present.
std::optional<Episode> nextEpisodeAfter(const Series &series, const QString &episodeId) {
    const QList<Episode> episodes = orderedEpisodes(series);
    for (qsizetype i = 0; i + 1 < episodes.size(); ++i)
        if (episodes[i].id == episodeId) return episodes[i + 1];
    return std::nullopt;
}

// With a length of 6000 the limit is 5700: an entry at 5700 counts as finished, one at 5699 does
// not. An unknown or zero length never counts.
bool isNearlyFinished(const ContinueWatchingEntry &entry) {
    return entry.totalDuration && *entry.totalDuration > 0 && double(entry.duration) >= 0.95 * double(*entry.totalDuration);
}

namespace {
// A watch shorter than this also starts over, but says Resume as before: the seconds lost are nothing.
constexpr int64_t kFirstSecondsKept = 10;
}  // namespace

QString primaryActionLabel(const std::optional<ContinueWatchingEntry> &entry, StreamType type,
                           const std::optional<Series> &seriesDetails) {
    // A channel always starts live, and a title seen to (nearly) its end starts over in the
    // player: both are played, not resumed, so the label says what Play does.
    if (!entry || type == StreamType::live) return QStringLiteral("detail_play");
    // Comes before the start-over test, so that a finished episode with a successor names the next
    // one. The last episode, or one the details do not list, falls through to the tests below.
    if (type == StreamType::series && seriesDetails && isNearlyFinished(*entry) &&
        nextEpisodeAfter(*seriesDetails, entry->streamId))
        return QStringLiteral("detail_next_episode");
    const std::optional<int> total = entry->totalDuration ? std::optional<int>(int(*entry->totalDuration)) : std::nullopt;
    // A position of 0 means the player starts over. At 4 seconds watched the first condition
    // already fails, so the label stays Resume.
    if (entry->duration >= kFirstSecondsKept && resumePositionFor(int(entry->duration), total) == 0)
        return QStringLiteral("detail_play");
    return QStringLiteral("detail_resume");
}

// For 1800 of 5400 seconds this gives a third and 60 minutes. A position past the end, such as
// 5500, is held at 1 and 0 minutes, and less than half a minute left also rounds to 0.
std::optional<TimeLeft> timeLeftOf(const ContinueWatchingEntry &entry) {
    if (!entry.totalDuration || *entry.totalDuration <= 0) return std::nullopt;
    const double total = double(*entry.totalDuration);
    const double watched = double(entry.duration);
    return TimeLeft{std::clamp(watched / total, 0.0, 1.0), std::max(0, int(std::round((total - watched) / 60.0)))};
}

// "2014-05-01" gives 2014, "0x7D" gives 125, and "12-3" gives none because the whole head must
// parse.
std::optional<int> releaseYearOf(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 4) return std::nullopt;
    QString head = trimmed.left(4).trimmed();
    bool negative = false;
    if (head.startsWith(QLatin1Char('+')) || head.startsWith(QLatin1Char('-'))) {
        negative = head.startsWith(QLatin1Char('-'));
        head = head.mid(1);
    }
    bool ok = false;
    int value = 0;
    if (head.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = head.mid(2).toInt(&ok, 16);
    else if (!head.isEmpty() && head.at(0).isDigit()) value = head.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return negative ? -value : value;
}

// Returns the characters rather than the parsed number, so "0x7D" is shown as written, not as 125.
QString releaseYearText(const QString &text) { return releaseYearOf(text) ? text.trimmed().left(4) : QString(); }

QString cleanTitle(const QString &title) {
    QString kept;
    kept.reserve(title.size());
    // Walks whole code points, because in UTF-16 an emoji is two surrogates and neither half would
    // match the ranges.
    for (char32_t c : title.toUcs4())
        if (!isStrippedCodePoint(c)) kept += QString::fromUcs4(&c, 1);
    static const QRegularExpression runs(QStringLiteral("\\s{2,}"), QRegularExpression::UseUnicodePropertiesOption);
    // Must follow the stripping: an emoji between two blanks leaves both behind, and they become
    // one here. The Unicode option lets no-break spaces count as white space.
    kept.replace(runs, QStringLiteral(" "));
    return kept.trimmed();
}

// In a list of ten, a finished episode at index 3 starts 4, but one at index 9 stays at 9. An
// entry whose episode is not listed falls back to the season. An empty list also gives 0, so the
// result does not prove that an episode exists.
int seriesStartIndex(const QList<Episode> &episodes, const std::optional<ContinueWatchingEntry> &entry, qint64 selectedSeason) {
    if (entry) {
        for (qsizetype i = 0; i < episodes.size(); ++i) {
            if (episodes[i].id != entry->streamId) continue;
            return isNearlyFinished(*entry) && i + 1 < episodes.size() ? int(i + 1) : int(i);
        }
    }
    for (qsizetype i = 0; i < episodes.size(); ++i)
        if (episodes[i].seasonNumber == selectedSeason) return int(i);
    return 0;
}

QList<LiveStream> channelsOfCategory(const LiveStream &shown, const std::optional<CatalogSnapshot> &catalog) {
    if (!catalog) return {shown};
    QList<LiveStream> out;
    // A channel may belong to several categories, so its list of ids is searched as well as its
    // main one. Matches keep the catalogue's order.
    for (const LiveStream &c : catalog->liveStreams)
        if (c.categoryId == shown.categoryId || c.categoryIds.contains(shown.categoryId)) out.push_back(c);
    const bool present = std::any_of(out.begin(), out.end(), [&](const LiveStream &c) { return c.streamId == shown.streamId; });
    if (!present) out.prepend(shown);
    return out;
}

QString categoryNameOf(const QString &categoryId, const std::optional<CatalogSnapshot> &catalog, bool live) {
    if (!catalog) return {};
    for (const MediaCategory &c : live ? catalog->liveCategories : catalog->movieCategories)
        if (c.id == categoryId) return c.name;
    return {};
}

std::optional<double> episodeProgress(const ContinueWatchingState &state, const QString &episodeId) {
    for (const auto &e : continueWatchingEntries(state)) {
        // Matches the episode's own stream id, unlike progressEntryFor, which prefers the series
        // id.
        if (e.streamId != episodeId || e.streamType != StreamType::series) continue;
        if (!e.totalDuration || *e.totalDuration == 0) return std::nullopt;
        return std::clamp(double(e.duration) / double(*e.totalDuration), 0.0, 1.0);
    }
    return std::nullopt;
}

EpisodeGridSize episodeGridSize(double width) {
    const double target = width < 700 ? 260 : width < 1100 ? 300 : 340;
    EpisodeGridSize s;
    // n tiles have n - 1 gaps of 16, so adding one gap to the width makes the division exact. A
    // width of 1000 has target 300: 1016 / 316 rounds to 3 columns, each (1000 - 32) / 3 = 322.7
    // wide and 233.5 high.
    s.columns = std::max(2, int(std::round((width + 16) / (target + 16))));
    // Two columns are the minimum, so a width below the single gap would turn negative without the
    // floor at 0.
    s.tileWidth = std::max(0.0, (width - (s.columns - 1) * 16) / s.columns);
    s.tileHeight = s.tileWidth * 9 / 16 + 52;
    return s;
}

// Loaded details replace the route item as a whole, not field by field; only the compact backdrop
// still looks back at the item. An unknown content type, or an item that does not fit it, gives an
// empty hero.
DetailHero detailHeroOf(const QString &contentType, const DetailItem &item, const std::optional<Movie> &movieDetails,
                        const std::optional<Series> &seriesDetails, bool loading, bool compact) {
    DetailHero h;
    const auto meta = [&h](QStringList parts) {
        for (const QString &p : parts)
            if (!p.trimmed().isEmpty()) h.metaParts << p;
    };
    // Reads h.posterUrl by reference, so the poster must be set before this is called. While
    // details are loading the result stays empty, so the cover does not stand in for a backdrop
    // that may still arrive.
    const auto backdrop = [&](const OptionalText &loaded, const OptionalText &own, bool pending) {
        if (!textOrEmpty(loaded).isEmpty()) return textOrEmpty(loaded);
        // Matters once details have arrived without a backdrop; before that, the loaded text
        // already is the item's own.
        if (compact && !textOrEmpty(own).isEmpty()) return textOrEmpty(own);
        return pending ? QString() : h.posterUrl;
    };
    if (contentType == QLatin1String("movie")) {
        const Movie *own = std::get_if<Movie>(&item);
        const Movie *source = movieDetails ? &*movieDetails : own;
        if (!source) return h;
        const bool pending = !movieDetails && loading;
        h.title = source->name;
        h.description = source->description;
        h.cast = source->cast.isEmpty() && !compact ? source->actors.toString() : source->cast.toString();
        h.posterUrl = !source->coverBig.isEmpty() ? source->coverBig.toString() : source->cover.toString();
        h.backdropUrl = backdrop(source->backdropPath, own ? own->backdropPath : OptionalText(), pending);
        meta({releaseYearText(source->releaseDate), source->genre, source->director});
        h.rating = source->rating;
    } else if (contentType == QLatin1String("series")) {
        const Series *own = std::get_if<Series>(&item);
        const Series *source = seriesDetails ? &*seriesDetails : own;
        if (!source) return h;
        const bool pending = !seriesDetails && loading;
        h.title = source->name;
        h.description = source->description;
        h.cast = source->cast;
        h.posterUrl = source->cover;
        h.backdropUrl = backdrop(source->backdropPath, own ? own->backdropPath : OptionalText(), pending);
        meta({releaseYearText(source->releaseDate), source->genre, source->director});
        h.rating = source->rating;
    } else if (contentType == QLatin1String("live")) {
        const LiveStream *channel = std::get_if<LiveStream>(&item);
        if (!channel) return h;
        const QString display = textOrEmpty(channel->displayName);
        h.title = !compact && !display.isEmpty() ? display : channel->name.toString();
        h.description = channel->description.has_value() ? QString(*channel->description) : QString();
        h.posterUrl = h.backdropUrl = textOrEmpty(channel->iconUrl);
        if (channel->language.has_value()) meta({QString(*channel->language)});
        h.isLive = true;
    }
    return h;
}

// An offset of 50 gives 0.75; a negative offset from overscrolling stays at 1.
double compactHeaderOpacity(double scrollOffset) { return std::clamp(1.0 - scrollOffset / 200.0, 0.0, 1.0); }

}  // namespace brevlin
