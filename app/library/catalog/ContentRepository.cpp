#include "app/library/catalog/ContentRepository.h"

#include "app/core/UseCase.h"
#include "app/library/accounts/AccountSourceChecks.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "app/sources/xtream/XtreamConversions.h"

namespace brevlin {

namespace {

// The portal and playlist clients as the stream links need them.
class ClientLinkSources final : public StreamLinkSources {
public:
    ClientLinkSources(std::shared_ptr<StalkerPortalClient> portals, std::shared_ptr<PlaylistSource> playlists,
                      std::function<QString()> uncategorized)
        : m_portals(std::move(portals)), m_playlists(std::move(playlists)), m_uncategorized(std::move(uncategorized)) {}

    QCoro::Task<std::optional<SourceLink>> createPortalLink(QString accountKey, QString contentType, QString portalUrl,
                                                            QString mac, QString itemId) override {
        if (!m_portals) throw Failure{QStringLiteral("no portal client")};
        auto link = co_await m_portals->createPortalLink(accountKey, contentType, portalUrl, mac, itemId);
        if (!link) throw link.failure();
        if (!link.value()) co_return std::nullopt;
        co_return SourceLink{link.value()->url, link.value()->headers};
    }
    std::optional<SourceLink> playlistChannel(const QString &accountKey, const QString &channelId) override {
        if (!m_playlists) return std::nullopt;
        auto entry = m_playlists->playlistChannelHeaders(accountKey, channelId);
        if (!entry) return std::nullopt;
        return SourceLink{entry->url.toString(), entry->headers ? std::optional(*entry->headers) : std::nullopt};
    }
    QCoro::Task<void> loadPlaylist(QString accountKey, QString playlistUrl) override {
        if (!m_playlists) co_return;
        const QString label = m_uncategorized();
        auto loaded = co_await m_playlists->loadPlaylistCached(accountKey, label, playlistUrl);
        if (!loaded) throw loaded.failure();
    }

private:
    std::shared_ptr<StalkerPortalClient> m_portals;
    std::shared_ptr<PlaylistSource> m_playlists;
    std::function<QString()> m_uncategorized;
};

template <typename T>
Result<T> failed(QString message) { return Result<T>::failure(Failure{std::move(message)}); }

}  // namespace

struct ContentRepository::State : std::enable_shared_from_this<State> {
    State(Services s, Limits l)
        : services(std::move(s)),
          limits(l),
          writer(std::make_shared<CatalogWriter>(services.cache)),
          links(std::make_shared<ClientLinkSources>(services.portals, services.playlists,
                                                    [this] { return localized("category_uncategorized", "Uncategorized"); })) {
        if (!services.logger) services.logger = std::make_shared<AppLogger>();
        if (!services.clock) services.clock = systemClock();
    }

    Services services;
    Limits limits;
    std::shared_ptr<CatalogWriter> writer;
    StreamLinks links;
    std::map<QString, SharedTask<QList<ListWriteReport>>> lastWrites;  // by account key
    QSet<QString> refreshingSeries;  // account key and series id

    const AppLogger &log() const { return *services.logger; }
    QString localized(const QString &key, const QString &fallback) const {
        return services.localizedTextOr ? services.localizedTextOr(key, fallback) : fallback;
    }
    void startCacheWrite(const QString &accountKey, CatalogLists lists) {
        lastWrites[accountKey] = writer->runCacheWriteInBackground(accountKey, std::move(lists));
    }
};

ContentRepository::ContentRepository(Services services, Limits limits)
    : m_state(std::make_shared<State>(std::move(services), limits)) {}
ContentRepository::~ContentRepository() = default;

CatalogCache &ContentRepository::cache() { return *m_state->services.cache; }

SharedTask<QList<ListWriteReport>> ContentRepository::lastCacheWrite(const QString &accountKey) const {
    auto it = m_state->lastWrites.find(accountKey);
    return it == m_state->lastWrites.end() ? SharedTask<QList<ListWriteReport>>() : it->second;
}

// ---- catalogue ------------------------------------------------------------------------------

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncCatalogue(AccountCredentials credentials, bool forceRefresh) {
    // Phases hold the state, not `this`: a sync may outlive a repository closed at exit.
    auto state = m_state;
    switch (credentials.sourceType) {
    case AccountSourceType::m3u: {
        auto task = syncPlaylist(state, std::move(credentials), forceRefresh);
        co_return co_await task;
    }
    case AccountSourceType::stalker: {
        auto task = syncPortal(state, std::move(credentials));
        co_return co_await task;
    }
    case AccountSourceType::xtream: break;
    }
    auto task = syncPanel(state, std::move(credentials));
    co_return co_await task;
}

namespace {

// A panel list, or the empty list with its failure noted and logged.
template <typename T>
QList<T> listOrEmpty(SourceResult<QList<T>> result, const QString &action, QMap<QString, SourceError> &failures,
                     const AppLogger &log) {
    if (result) return std::move(result).value();
    log.logError(QStringLiteral("Catalogue %1 failed: %2").arg(action, result.failure().message), ContentRepository::kTag);
    failures.insert(action, result.failure());
    return {};
}

QList<MediaCategory> toCategories(const QList<XtreamCategory> &items) {
    QList<MediaCategory> out;
    out.reserve(items.size());
    for (const auto &c : items) out.append(categoryToMediaCategory(c));
    return out;
}

}  // namespace

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncPanel(std::shared_ptr<State> state, AccountCredentials credentials) {
    auto client = state->services.xtream->getXtreamClient(credentials);
    if (!client) {
        state->log().logError(QStringLiteral("Content load failed: ") + client.failure().message, kTag);
        co_return failed<CatalogSnapshot>(classifyNetworkError(client.failure()));
    }
    const std::shared_ptr<XtreamCode> xtream = client.value();
    const CallOptions options{state->limits.catalogueRequest};
    QMap<QString, SourceError> failures;

    auto liveCategoriesTask = xtream->loadLiveCategories(options);
    auto vodCategoriesTask = xtream->loadVodCategories(options);
    auto seriesCategoriesTask = xtream->loadSeriesCategories(options);
    auto liveCategories = listOrEmpty(co_await liveCategoriesTask, "live_categories", failures, state->log());
    auto vodCategories = listOrEmpty(co_await vodCategoriesTask, "vod_categories", failures, state->log());
    auto seriesCategories = listOrEmpty(co_await seriesCategoriesTask, "series_categories", failures, state->log());

    auto liveTask = xtream->loadLiveStreams(std::nullopt, options);
    auto vodTask = xtream->loadVodStreams(std::nullopt, options);
    auto seriesTask = xtream->loadSeries(std::nullopt, options);
    auto live = listOrEmpty(co_await liveTask, "live_streams", failures, state->log());
    auto movies = listOrEmpty(co_await vodTask, "vod_streams", failures, state->log());
    auto series = listOrEmpty(co_await seriesTask, "series", failures, state->log());

    if (live.isEmpty() && movies.isEmpty() && series.isEmpty())
        co_return failed<CatalogSnapshot>(failures.isEmpty() ? loadErrors::panelEmpty : classifyLoadError(failures.values()));

    CatalogSnapshot snapshot{movies, series, live, toCategories(vodCategories), toCategories(seriesCategories),
                             toCategories(liveCategories)};
    // A list whose fetch failed keeps its cache.
    auto unlessFailed = [&](const QString &action, const auto &list) {
        return failures.contains(action) ? std::nullopt : std::optional(list);
    };
    state->startCacheWrite(credentials.accountKey(),
                           CatalogLists{.liveCategories = unlessFailed("live_categories", snapshot.liveCategories),
                                        .liveStreams = unlessFailed("live_streams", snapshot.liveStreams),
                                        .movieCategories = unlessFailed("vod_categories", snapshot.movieCategories),
                                        .movies = unlessFailed("vod_streams", snapshot.movies),
                                        .series = unlessFailed("series", snapshot.series),
                                        .seriesCategories = unlessFailed("series_categories", snapshot.seriesCategories)});
    co_return Result<CatalogSnapshot>::success(std::move(snapshot));
}

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncPortal(std::shared_ptr<State> state, AccountCredentials credentials) {
    const QString key = credentials.accountKey();
    const QString allLabel = state->localized("home_category_all", "All");
    auto loaded = co_await state->services.portals->loadPortalCatalogue(key, credentials.serverUrl, credentials.username, allLabel);
    if (!loaded) {
        state->log().logError(QStringLiteral("[STALKER] getContent failed: ") + loaded.failure().message, kTag);
        co_return failed<CatalogSnapshot>(classifyNetworkError(loaded.failure()));
    }
    const PortalCatalogue &portal = loaded.value();
    if (portal.channels.isEmpty() && portal.movies.isEmpty()) co_return failed<CatalogSnapshot>(loadErrors::panelEmpty);
    CatalogSnapshot snapshot{portal.movies, {}, portal.channels, portal.vodCategories, {}, portal.liveCategories};
    // Portals have no series: whatever series the account had cached go.
    state->startCacheWrite(key, CatalogLists{snapshot.liveCategories, snapshot.liveStreams, snapshot.movieCategories,
                                             snapshot.movies, QList<Series>{}, QList<MediaCategory>{}});
    co_return Result<CatalogSnapshot>::success(std::move(snapshot));
}

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncPlaylist(std::shared_ptr<State> state, AccountCredentials credentials,
                                                                    bool forceRefresh) {
    const QString key = credentials.accountKey();
    const QString label = state->localized("category_uncategorized", "Uncategorized");
    auto loaded = co_await state->services.playlists->loadPlaylistCached(key, label, credentials.serverUrl, forceRefresh);
    if (!loaded) {
        state->log().logError(QStringLiteral("[M3U] getContent failed: ") + loaded.failure().message, kTag);
        co_return failed<CatalogSnapshot>(classifyNetworkError(loaded.failure()));
    }
    const ParsedPlaylist &playlist = loaded.value();
    if (playlist.channels.isEmpty()) co_return failed<CatalogSnapshot>(loadErrors::panelEmpty);
    CatalogSnapshot snapshot{{}, {}, playlist.channels, {}, {}, playlist.groups};
    // Warms the playlist's guide; nobody waits for it.
    if (state->services.guides) state->services.guides->getSourceEpg(key);
    state->startCacheWrite(key, CatalogLists{snapshot.liveCategories, snapshot.liveStreams, QList<MediaCategory>{},
                                             QList<Movie>{}, QList<Series>{}, QList<MediaCategory>{}});
    co_return Result<CatalogSnapshot>::success(std::move(snapshot));
}

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::readCachedCatalogue(AccountCredentials credentials) {
    auto state = m_state;
    const QString key = credentials.accountKey();
    CatalogCache &cache = *state->services.cache;
    try {
        auto movies = cache.cachedMovies(key);
        auto series = cache.cachedSeries(key);
        auto live = cache.cachedLiveStreams(key);
        auto movieCategories = cache.cachedCategories(key, CategoryType::movie);
        auto seriesCategories = cache.cachedCategories(key, CategoryType::series);
        auto liveCategories = cache.cachedCategories(key, CategoryType::live);
        CatalogSnapshot snapshot;
        snapshot.movies = co_await movies;
        snapshot.series = co_await series;
        snapshot.liveStreams = co_await live;
        snapshot.movieCategories = co_await movieCategories;
        snapshot.seriesCategories = co_await seriesCategories;
        snapshot.liveCategories = co_await liveCategories;
        co_return Result<CatalogSnapshot>::success(std::move(snapshot));
    } catch (...) {
        state->log().logError(QStringLiteral("Cache read failed: ") + errorText(std::current_exception()), kTag);
    }
    co_return failed<CatalogSnapshot>(loadErrors::generic);
}

QCoro::Task<Result<CatalogCategories>> ContentRepository::readCachedCategories(AccountCredentials credentials) {
    auto state = m_state;
    const QString key = credentials.accountKey();
    CatalogCache &cache = *state->services.cache;
    try {
        auto movie = cache.cachedCategories(key, CategoryType::movie);
        auto series = cache.cachedCategories(key, CategoryType::series);
        auto live = cache.cachedCategories(key, CategoryType::live);
        CatalogCategories categories;
        categories.movieCategories = co_await movie;
        categories.seriesCategories = co_await series;
        categories.liveCategories = co_await live;
        co_return Result<CatalogCategories>::success(std::move(categories));
    } catch (...) {
        state->log().logError(QStringLiteral("Category cache read failed: ") + errorText(std::current_exception()), kTag);
    }
    co_return failed<CatalogCategories>(loadErrors::generic);
}

QCoro::Task<void> ContentRepository::clearCatalogueCache(AccountCredentials credentials) {
    auto state = m_state;
    const QString key = credentials.accountKey();
    if (state->services.guides) state->services.guides->forgetSource(key);
    if (state->services.playlists) state->services.playlists->forgetSource(key);
    if (state->services.portals) state->services.portals->clearCatalogueCache(key);
    co_await state->services.cache->clearAccount(key);
}

// ---- details ---------------------------------------------------------------------------------

QCoro::Task<Result<Movie>> ContentRepository::vodDetails(AccountCredentials credentials, qint64 movieId) {
    co_return failed<Movie>(QStringLiteral("Error fetching VOD details for ID %1: not available yet").arg(movieId));
}

QCoro::Task<Result<Series>> ContentRepository::seriesDetails(AccountCredentials credentials, qint64 seriesId) {
    co_return failed<Series>(QStringLiteral("Error fetching series details: not available yet"));
}

// ---- links, guides, account checks -----------------------------------------------------------

QCoro::Task<Result<StreamLink>> ContentRepository::streamLink(StreamLinkRequest request) {
    auto state = m_state;
    auto task = state->links.streamLink(std::move(request));
    co_return co_await task;
}

QCoro::Task<Result<EpgData>> ContentRepository::channelGuide(AccountCredentials credentials, EpgChannelRef channel) {
    auto state = m_state;
    if (!state->services.guide)
        co_return Result<EpgData>::failure(labelledFailure(QStringLiteral("Error fetching EPG data"), QStringLiteral("no guide service")));
    auto guide = state->services.guide;
    auto task = guide->channelGuide(std::move(credentials), std::move(channel));
    co_return co_await task;
}

QCoro::Task<Result<AccountCredentials>> ContentRepository::resolveEndpoint(QString password, QString serverUrl,
                                                                           bool requireActiveLine, QString username) {
    auto checks = m_state->services.checks;
    if (!checks) co_return failed<AccountCredentials>(QStringLiteral("error_endpoint_unreachable"));
    auto task = checks->resolveEndpoint(std::move(password), std::move(serverUrl), requireActiveLine, std::move(username));
    co_return co_await task;
}

QCoro::Task<Result<ServerInfo>> ContentRepository::accountServerInfo(AccountCredentials credentials) {
    auto checks = m_state->services.checks;
    if (!checks) co_return Result<ServerInfo>::failure(labelledFailure(QStringLiteral("Error fetching server info"), QStringLiteral("no source checks")));
    auto task = checks->accountServerInfo(std::move(credentials));
    co_return co_await task;
}

}  // namespace brevlin
