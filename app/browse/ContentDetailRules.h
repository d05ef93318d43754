#pragma once
// The content-detail screen's rules, kept pure so that both layouts and the tests share them:
// what a route item is, its id and collection key, its progress entry, the trailer link, the
// primary button's label, the time left, the hero texts, the play list built for the player
// (episode order, start index, channel titles, years, category names) and the episode grid's
// sizes. Any thread; no state.

#include "app/records/CollectionStates.h"
#include "app/records/ContentRecords.h"
#include "app/records/ContentTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <variant>

namespace brevlin {

// The route's item: a movie, a series, a live channel, or nothing openable.
using DetailItem = std::variant<std::monostate, Movie, Series, LiveStream>;
DetailItem detailItemOf(const QVariant &value);

// A movie's or channel's stream id, a series' series id; none for anything else.
std::optional<QString> contentIdOf(const DetailItem &item);
// The first entry of that type whose series id (or, without one, stream id) is `id`; none for
// an empty id or a continue-watching state that is not loaded.
std::optional<ContinueWatchingEntry> progressEntryFor(const ContinueWatchingState &state, const std::optional<QString> &id,
                                                      StreamType type);

// YouTube's hosts the trailer links may name.
inline const QString kYoutubeWebHost = QStringLiteral("www.youtube.com");
inline const QString kYoutubeShortHost = QStringLiteral("youtu.be");
inline const QString kYoutubeDomain = QStringLiteral("youtube.com");
// A bare 11-character video id becomes its watch page; a full link is kept as written when it
// is an https link (with a host and no user part) on YouTube's hosts; anything else is none.
std::optional<QString> trailerLinkOf(const QString &trailerText);

// A series' episodes by season number, then episode number, ascending.
QList<Episode> orderedEpisodes(const Series &series);
// The episode after `episodeId` in that order; none for an unknown id or the last episode.
std::optional<Episode> nextEpisodeAfter(const Series &series, const QString &episodeId);
// The entry is at least 95 % of a known length.
bool isNearlyFinished(const ContinueWatchingEntry &entry);

// "detail_play", "detail_resume" or "detail_next_episode": never resume a channel, which starts
// live, nor a title seen to its end, which the player starts over.
QString primaryActionLabel(const std::optional<ContinueWatchingEntry> &entry, StreamType type,
                           const std::optional<Series> &seriesDetails);

struct TimeLeft {
    double fraction = 0;  // watched share, 0..1
    int minutes = 0;      // rounded, never below 0
    bool operator==(const TimeLeft &) const = default;
};
// None without a known length above 0.
std::optional<TimeLeft> timeLeftOf(const ContinueWatchingEntry &entry);

// The year of a release date's first four characters (decimal with an optional sign, or
// hexadecimal after 0x); none for shorter texts or ones that do not parse.
std::optional<int> releaseYearOf(const QString &text);
// The year as the hero writes it: those four characters, or empty.
QString releaseYearText(const QString &text);
// A channel title without emoji, symbols, private-use and phonetic marks, and with runs of
// white space made one blank.
QString cleanTitle(const QString &title);

// The series start: the entry's episode (or the next one when it is nearly finished and not the
// last), else the first episode of `selectedSeason`, else 0.
int seriesStartIndex(const QList<Episode> &episodes, const std::optional<ContinueWatchingEntry> &entry, qint64 selectedSeason);
// The channels of the shown channel's category in the catalogue (by category id or category
// ids), the shown channel first when it is not among them; the shown channel alone without one.
QList<LiveStream> channelsOfCategory(const LiveStream &shown, const std::optional<CatalogSnapshot> &catalog);
// The category's name in the live or movie categories; empty without a catalogue or a match.
QString categoryNameOf(const QString &categoryId, const std::optional<CatalogSnapshot> &catalog, bool live);
// The watched share of an episode (its series entry by stream id); none without a length.
std::optional<double> episodeProgress(const ContinueWatchingState &state, const QString &episodeId);

// The episode grid over an available width: columns and tile width.
struct EpisodeGridSize {
    int columns = 2;
    double tileWidth = 0;
    double tileHeight = 0;
};
EpisodeGridSize episodeGridSize(double width);

// What the hero (wide) or header (compact) shows.
struct DetailHero {
    QString title, description, cast, posterUrl, backdropUrl;
    QStringList metaParts;  // trimmed, non-empty
    std::optional<double> rating;
    bool isLive = false;
    bool operator==(const DetailHero &) const = default;
};
// `compact`: the compact layout's rules (a channel's own name, a movie's cast only, the route
// item's backdrop before the cover).
DetailHero detailHeroOf(const QString &contentType, const DetailItem &item, const std::optional<Movie> &movieDetails,
                        const std::optional<Series> &seriesDetails, bool loading, bool compact);
// The compact header's opacity at a scroll offset: 1 at rest, 0 after 200 pixels.
double compactHeaderOpacity(double scrollOffset);

}  // namespace brevlin
