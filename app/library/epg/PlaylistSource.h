#pragma once
// The playlist state of the guide service: per source (an account key) the last parsed
// playlist, the load in flight, and how to play each channel of it.
//
// - loadPlaylist reuses the cached playlist of the same URL at any age; loadPlaylistCached only
//   for 120 s and never with forceRefresh (which first marks the source's guide stale).
// - Loads of the same source and URL are joined; all callers get the one result.
// - Only the load started last for a source writes its cache and link table: when the account's
//   URL changes, a slow load of the old URL still answers its own callers but never overwrites
//   the new URL's state. A failed load leaves the state as it was; nothing is retried here.
// - Failures are SourceErrors: the download's own (its kind and status kept), badUrl for an
//   address that is not http or https, badBody for a body that is no playlist or does not read.
// - Only http and https playlist URLs are loaded. A URL that names a media file is a one-channel
//   playlist without a download; so is an HLS media playlist or a body of media data. A 200 answer
//   that is an HTML page, other text, or empty is a failed load with a message saying so.
// - The parse (inflation, decoding, parsing) runs on a worker; everything else on the UI thread.
//   Loads hold the state by shared pointer, so a load that outlives this object touches nothing.

#include "app/core/Clock.h"
#include "app/core/Result.h"
#include "app/core/net/SourceError.h"
#include "app/library/epg/DownloadService.h"
#include "app/sources/m3u/ChannelHeaders.h"
#include "app/sources/m3u/ParsedPlaylist.h"

#include <QHash>
#include <functional>
#include <memory>

namespace brevlin {

struct CachedPlaylist {
    QString url;
    ParsedPlaylist playlist;
    DateTime parsedAt;        // local time the load finished
    int64_t parsedAtMonotonic = 0;
};

struct PlaylistChannelLink {
    Text url;
    OptionalBox<HeaderMap> headers;
    bool operator==(const PlaylistChannelLink &) const = default;
};

using PlaylistResult = SourceResult<ParsedPlaylist>;

class PlaylistSource {
public:
    static constexpr std::chrono::seconds kCacheReuse{120};

    PlaylistSource(std::shared_ptr<DownloadService> downloads, std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<PlaylistResult> loadPlaylist(QString sourceKey, QString uncategorizedName, QString url);
    QCoro::Task<PlaylistResult> loadPlaylistCached(QString sourceKey, QString uncategorizedName, QString url,
                                                   bool forceRefresh = false);
    QCoro::Task<PlaylistResult> startPlaylistLoad(QString sourceKey, QString uncategorizedName, QString url);

    std::optional<PlaylistChannelLink> playlistChannelHeaders(const QString &sourceKey, const QString &streamId) const;
    // The source's last parsed playlist (its epgUrl and guide ids feed the guide loader).
    std::optional<CachedPlaylist> cachedPlaylist(const QString &sourceKey) const;
    // Drops the source's cache, links and load; a load still running for it writes nothing.
    void forgetSource(const QString &sourceKey);
    // Called with the source key when a forced refresh must make the source's guide reload.
    void setGuideStaleHook(std::function<void(const QString &)> hook);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace brevlin
