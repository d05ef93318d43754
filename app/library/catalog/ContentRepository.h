#pragma once
// ContentRepository: the content library's one door to an account's catalogue. It dispatches by
// the account's source type to the Xtream panel, Stalker portal or M3U playlist clients, keeps
// the per-account catalogue cache, and answers the screens and the player:
//
//   syncCatalogue         the whole catalogue from the source; the cache is brought up to date in
//                         the background by difference (never awaited by the caller). Failures
//                         are message keys (LoadErrors.h, or "error_panel_empty").
//   readCachedCatalogue   the cached catalogue, before any request (six empty lists when never
//   readCachedCategories  synced); only an unexpected error fails ("error_content_load_generic").
//                         In steps for home's first screen: the categories and the movies first.
//   clearCatalogueCache   forgets the account's catalogue, guide, playlist and portal state.
//   vodDetails            a movie's and a series' details, stored in their cache entries.
//   seriesDetails
//   streamLink            the addresses and headers to play one item.
//   channelGuide          one channel's programme guide (through the guide pipeline).
//   resolveEndpoint       the account checks of the account flows (delegated to the source
//   accountServerInfo     checks the account form uses).
//
// The detail, guide, server-information and stream-link operations never throw; their failures
// are labelled log texts, which screens replace by their own keys. Process-wide (ServiceLocator);
// UI thread only. Background work (the cache write, series refreshes) holds what it needs by
// shared pointer, so it may outlive a call but never touches a destroyed repository.

#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/core/Result.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/library/catalog/CatalogWriter.h"
#include "app/library/catalog/GuideRequest.h"
#include "app/library/catalog/StreamLinks.h"
#include "app/records/AccountCredentials.h"
#include "app/records/ContentRecords.h"
#include "app/records/ServerInfo.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace brevlin {

class EpgService;
class PlaylistSource;
class StalkerPortalClient;
class VodInfoFetcher;
class XtreamClientRegistry;

// The argument of the movie and series detail use cases: the movie's stream id or the series id.
struct ItemDetailsRequest {
    AccountCredentials credentials;
    qint64 id = 0;
};

struct ContentLimits {
    std::chrono::milliseconds catalogueRequest{60'000};  // each of a panel's six list requests
    std::chrono::milliseconds seriesInfo{20'000};
    std::chrono::seconds seriesRefreshAge{86'400};
};

class ContentRepository {
public:
    static inline const QString kTag = QStringLiteral("ContentRepository");

    struct Services {
        std::shared_ptr<CatalogCache> cache;
        std::shared_ptr<XtreamClientRegistry> xtream;
        std::shared_ptr<VodInfoFetcher> vodInfo;
        std::shared_ptr<StalkerPortalClient> portals;
        std::shared_ptr<PlaylistSource> playlists;
        std::shared_ptr<EpgService> guides;           // may be null: no playlist guide warm-up
        // The account checks of the account flows, as the account form already makes them; either
        // may be empty (the check then fails).
        std::function<QCoro::Task<Result<AccountCredentials>>(QString password, QString serverUrl, bool requireActiveLine,
                                                              QString username)>
            resolveEndpoint;
        std::function<QCoro::Task<Result<ServerInfo>>(AccountCredentials)> accountServerInfo;
        std::shared_ptr<ChannelGuideSource> guide;    // may be null: guides fail
        // A localised text by key, with the fallback when there is no translation.
        std::function<QString(const QString &key, const QString &fallback)> localizedTextOr;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<Clock> clock;
    };
    using Limits = ContentLimits;

    explicit ContentRepository(Services services, Limits limits = {});
    ~ContentRepository();
    ContentRepository(const ContentRepository &) = delete;
    ContentRepository &operator=(const ContentRepository &) = delete;

    QCoro::Task<Result<CatalogSnapshot>> syncCatalogue(AccountCredentials credentials, bool forceRefresh = false);
    QCoro::Task<Result<CatalogSnapshot>> readCachedCatalogue(AccountCredentials credentials);
    // The same in two steps, for the section home opens on: the three category lists and the
    // movies are read first and, when there are movies, handed to `firstScreen` (on this thread)
    // as a snapshot without series and channels; only once the task it gives back is done (the
    // first screen on show) are the series and channels read, so that they take no core from
    // the first screen. The snapshot this answers holds the very movie list that was handed over.
    QCoro::Task<Result<CatalogSnapshot>> readCachedCatalogue(AccountCredentials credentials,
                                                             std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen);
    QCoro::Task<Result<CatalogCategories>> readCachedCategories(AccountCredentials credentials);
    QCoro::Task<void> clearCatalogueCache(AccountCredentials credentials);

    QCoro::Task<Result<Movie>> vodDetails(AccountCredentials credentials, qint64 movieId);
    QCoro::Task<Result<Series>> seriesDetails(AccountCredentials credentials, qint64 seriesId);

    QCoro::Task<Result<StreamLink>> streamLink(StreamLinkRequest request);
    QCoro::Task<Result<EpgData>> channelGuide(AccountCredentials credentials, EpgChannelRef channel);

    QCoro::Task<Result<AccountCredentials>> resolveEndpoint(QString password, QString serverUrl, bool requireActiveLine,
                                                            QString username);
    QCoro::Task<Result<ServerInfo>> accountServerInfo(AccountCredentials credentials);

    // The background cache write the last sync of the account started (invalid when none); for
    // callers that must know when the cache holds a sync (tests, benchmarks).
    SharedTask<QList<ListWriteReport>> lastCacheWrite(const QString &accountKey) const;
    CatalogCache &cache();

    struct State;

private:
    struct Details;
    static QCoro::Task<Result<CatalogSnapshot>> syncPanel(std::shared_ptr<State> state, AccountCredentials credentials);
    static QCoro::Task<Result<CatalogSnapshot>> syncPortal(std::shared_ptr<State> state, AccountCredentials credentials);
    static QCoro::Task<Result<CatalogSnapshot>> syncPlaylist(std::shared_ptr<State> state, AccountCredentials credentials,
                                                             bool forceRefresh);

    std::shared_ptr<State> m_state;
};

}  // namespace brevlin
