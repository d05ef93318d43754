#pragma once
// The XMLTV guides of the sources (account keys), loaded in full, parsed on a worker and kept
// in memory as per-channel programme tables.
//
// - A source's guide address is the one registered through xmltvProgrammesFor (an Xtream panel's
//   guide), else the guide URL of the playlist the PlaylistSource holds for the key.
// - A parsed table is fresh for 2700 s. A stale table is still served at once while one refresh
//   runs in the background; a source that has never parsed makes its callers wait for the load.
// - At most one load per source runs; callers arriving meanwhile join it.
// - A failed load (download error, a body that cannot be read to its end) is logged and backs
//   off 120, 240, 480, then 900 s. A body that breaks part-way keeps what it gave before the
//   break (when anything), but counts as a failure and is not held fresh.
// - gzip is recognised by the body's magic bytes only, whatever the address says.
// - forgetSource drops everything of a key; a load still running for it then stores nothing.
// UI thread; never throws.

#include "app/core/Clock.h"
#include "app/library/epg/DownloadService.h"
#include "app/library/epg/XmltvParser.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace brevlin {

class PlaylistSource;
class Translations;

// The translation of "category_uncategorized", or "Uncategorized" without one.
QString uncategorizedLabel(const Translations *translations);

struct GuideSourceEntry {
    XmltvChannelTable byId;       // ids as the document wrote them (trimmed)
    XmltvChannelTable byLowerId;  // of ids differing only in case, the last one wins
    std::optional<DateTime> fetchedAt;
    int failures = 0;
    std::optional<DateTime> retryAfter;
    bool stale = false;
};

// The channel ids a source's guide is wanted for; none (or an empty set) keeps every channel.
using WantedIdsProvider = std::function<QCoro::Task<std::optional<QSet<QString>>>()>;

class EpgService {
public:
    static constexpr std::chrono::seconds kFreshFor{2700};

    EpgService(std::shared_ptr<DownloadService> downloads, std::shared_ptr<PlaylistSource> playlists,
               std::shared_ptr<Clock> clock = systemClock());

    // Completes when the source's table may be read (see above).
    QCoro::Task<void> getSourceEpg(QString key);
    // The list under channelId exactly, else under it lower-cased, else empty.
    QList<EpgProgram> channelProgrammes(const QString &key, const QString &channelId) const;
    // Registers the guide address and provider for the key, loads as getSourceEpg does and gives
    // the channel's programmes. Empty channelKey or xmltvUrl: an empty list, nothing registered.
    QCoro::Task<QList<EpgProgram>> xmltvProgrammesFor(QString key, QString channelKey, WantedIdsProvider wantedIds,
                                                      QString xmltvUrl);
    // Forces a refresh at the next request (when the source has a guide entry).
    void markGuideStale(const QString &key);

    // The playlist state's guide hooks. markSourceGuideStale is markGuideStale; warmPlaylistEpg
    // starts the source's load without waiting; playlistChannelProgrammes waits for the source's
    // table (an empty channel id gives an empty list at once, loading nothing).
    void markSourceGuideStale(const QString &key) { markGuideStale(key); }
    void warmPlaylistEpg(const QString &key);
    QCoro::Task<QList<EpgProgram>> playlistChannelProgrammes(QString key, QString channelId);
    void forgetSource(const QString &key);

    std::optional<GuideSourceEntry> guideEntry(const QString &key) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace brevlin
