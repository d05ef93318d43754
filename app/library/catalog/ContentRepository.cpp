/*
 * Loads an account's catalogue from its source or from the cache, and answers for movie and series
 * details, stream links, guides and account checks. Each sync ends in a snapshot for the caller
 * and a background write of the same lists, where a missing list keeps what is cached and an empty
 * one replaces it. Detail calls read the cached entry first, fetch when it holds too little, merge
 * the answer with the stored list fields and write it back. The coroutines copy the shared State
 * (services, limits, last writes, running series refreshes) into a local before they first
 * suspend, so they can finish after the repository is gone. The set of running refreshes relies on
 * one thread, since nothing locks it.
 */
#include "app/library/catalog/ContentRepository.h"

#include "app/core/Json.h"
#include "app/core/UseCase.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/records/CachedRecords.h"
#include "app/sources/xtream/VodInfoFetcher.h"
#include "app/sources/xtream/XtreamClient.h"
#include "app/sources/xtream/XtreamConversions.h"

namespace brevlin {

namespace {

// The portal and playlist clients as the stream links need them.
class ClientLinkSources final : public StreamLinkSources {
public:
    // Takes shared ownership of the clients, so link tasks can use them however long they run.
    // Each of the three pointers may be null; the methods test for that before use.
    ClientLinkSources(std::shared_ptr<StalkerPortalClient> portals, std::shared_ptr<PlaylistSource> playlists,
                      std::shared_ptr<CatalogCache> cache, std::function<QString()> uncategorized)
        : m_portals(std::move(portals)),
          m_playlists(std::move(playlists)),
          m_cache(std::move(cache)),
          m_uncategorized(std::move(uncategorized)) {}

    // Has three outcomes: a link, no value when the portal answered without one, and a thrown
    // Failure when the client is missing or the request failed. Callers must therefore handle both
    // the empty optional and the exception.
    QCoro::Task<std::optional<SourceLink>> createPortalLink(QString accountKey, QString contentType, QString portalUrl,
                                                            QString mac, QString itemId) override {
        if (!m_portals) throw Failure{QStringLiteral("no portal client")};
        auto link = co_await m_portals->createPortalLink(accountKey, contentType, portalUrl, mac, itemId);
        if (!link) throw link.failure();
        if (!link.value()) co_return std::nullopt;
        co_return SourceLink{link.value()->url, link.value()->headers};
    }
    // Looks the channel up synchronously through the playlist source and starts no load itself;
    // loadPlaylist below is the call that brings a playlist in. A missing source and an unknown
    // channel both give no value.
    std::optional<SourceLink> playlistChannel(const QString &accountKey, const QString &channelId) override {
        if (!m_playlists) return std::nullopt;
        auto entry = m_playlists->playlistChannelHeaders(accountKey, channelId);
        if (!entry) return std::nullopt;
        return SourceLink{entry->url.toString(), entry->headers ? std::optional(*entry->headers) : std::nullopt};
    }
    // Finds the same kind of link in the catalogue cache instead of the playlist source. Headers
    // stay an empty optional when the record has none, which keeps "no headers stored" apart from
    // an empty set.
    QCoro::Task<std::optional<SourceLink>> cachedPlaylistChannel(QString accountKey, QString channelId) override {
        if (!m_cache) co_return std::nullopt;
        auto channel = co_await m_cache->cachedLiveStream(std::move(accountKey), std::move(channelId));
        if (!channel) co_return std::nullopt;
        co_return SourceLink{channel->url.toString(), channel->httpHeaders ? std::optional(*channel->httpHeaders) : std::nullopt};
    }
    // Returns nothing on success: the loaded playlist is reached afterwards through
    // playlistChannel. A failed load is thrown, while a missing playlist source ends quietly.
    QCoro::Task<void> loadPlaylist(QString accountKey, QString playlistUrl) override {
        if (!m_playlists) co_return;
        // The label is asked for at each load rather than stored, so it follows the localisation
        // in force at that moment. It uses the same key as syncPlaylist, so both paths name the
        // group alike.
        const QString label = m_uncategorized();
        auto loaded = co_await m_playlists->loadPlaylistCached(accountKey, label, playlistUrl);
        if (!loaded) throw loaded.failure();
    }

private:
    std::shared_ptr<StalkerPortalClient> m_portals;
    std::shared_ptr<PlaylistSource> m_playlists;
    std::shared_ptr<CatalogCache> m_cache;
    std::function<QString()> m_uncategorized;
};

// Wraps a plain message as a failed Result. T cannot be deduced from the message, so callers name
// it, as in failed<Movie>(...).
template <typename T>
Result<T> failed(QString message) { return Result<T>::failure(Failure{std::move(message)}); }

}  // namespace

// Everything that must survive the repository, held by shared pointer. The members are initialised
// in declaration order, and writer and links are built from services, so services has to stay
// declared before them. The label callback captures a plain `this`, so a State must not be copied
// or moved, and links must not be used after it is destroyed.
struct ContentRepository::State : std::enable_shared_from_this<State> {
    State(Services s, Limits l)
        : services(std::move(s)),
          limits(l),
          writer(std::make_shared<CatalogWriter>(services.cache)),
          links(std::make_shared<ClientLinkSources>(services.portals, services.playlists, services.cache,
                                                    [this] { return localized("category_uncategorized", "Uncategorized"); })) {
        // Logger and clock get defaults here, which is why log() and the clock reads elsewhere
        // dereference them without a test. The cache has no such default and must be supplied.
        if (!services.logger) services.logger = std::make_shared<AppLogger>();
        if (!services.clock) services.clock = systemClock();
    }

    Services services;
    Limits limits;
    std::shared_ptr<CatalogWriter> writer;
    StreamLinks links;
    // Holds one handle per account: a newer sync replaces the older one, so lastCacheWrite reports
    // on the latest write started.
    std::map<QString, SharedTask<QList<ListWriteReport>>> lastWrites;  // by account key
    // Series being refetched in the background, as "accountKey:id". An entry stays from scheduling
    // until the refresh has ended and keeps a second refresh of the same series from starting.
    QSet<QString> refreshingSeries;  // account key and series id

    const AppLogger &log() const { return *services.logger; }
    // Falls back to the given text when no localisation callback was supplied; an untranslated key
    // is left to the callback, which receives the fallback too.
    QString localized(const QString &key, const QString &fallback) const {
        return services.localizedTextOr ? services.localizedTextOr(key, fallback) : fallback;
    }
    // Starts the write and keeps its handle without waiting. In `lists` an absent optional means
    // "leave the cached list alone", whereas an engaged but empty list means "the account has none
    // now".
    void startCacheWrite(const QString &accountKey, CatalogLists lists) {
        lastWrites[accountKey] = writer->runCacheWriteInBackground(accountKey, std::move(lists));
    }
};

ContentRepository::ContentRepository(Services services, Limits limits)
    : m_state(std::make_shared<State>(std::move(services), limits)) {}
ContentRepository::~ContentRepository() = default;

CatalogCache &ContentRepository::cache() { return *m_state->services.cache; }

// An account without a write in this session gets a default-constructed task, so callers must
// check that it is valid before awaiting it.
SharedTask<QList<ListWriteReport>> ContentRepository::lastCacheWrite(const QString &accountKey) const {
    auto it = m_state->lastWrites.find(accountKey);
    return it == m_state->lastWrites.end() ? SharedTask<QList<ListWriteReport>>() : it->second;
}

// ---- catalogue ------------------------------------------------------------------------------

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncCatalogue(AccountCredentials credentials, bool forceRefresh) {
    // Phases hold the state, not `this`: a sync may outlive a repository closed at exit.
    auto state = m_state;
    // Only the playlist path takes forceRefresh; portals and panels are asked anew at each sync.
    // The xtream case breaks out of the switch, so the panel sync after it also serves as the path
    // for a value no case matches.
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
    // A failure becomes an empty list so that one broken request does not sink the whole sync. The
    // caller tells "failed" from "really empty" by looking into `failures`.
    if (result) return std::move(result).value();
    log.logError(QStringLiteral("Catalogue %1 failed: %2").arg(action, result.failure().message), ContentRepository::kTag);
    // The action name doubles as the lookup key for unlessFailed in syncPanel, so both places must
    // spell it alike. With a mismatch, a failed list would count as an empty one and replace the
    // cached one.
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

// Fetches six lists in two rounds, categories first and then the content. Single failures are
// tolerated; the sync fails when no client can be made or when all three content lists come out
// empty.
QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncPanel(std::shared_ptr<State> state, AccountCredentials credentials) {
    auto client = state->services.xtream->getXtreamClient(credentials);
    if (!client) {
        state->log().logError(QStringLiteral("Content load failed: ") + client.failure().message, kTag);
        co_return failed<CatalogSnapshot>(classifyNetworkError(client.failure()));
    }
    const std::shared_ptr<XtreamCode> xtream = client.value();
    // The limit applies to each request separately, 60 seconds by default, and not to the sync as
    // a whole.
    const CallOptions options{state->limits.catalogueRequest};
    QMap<QString, SourceError> failures;

    // QCoro tasks start when they are created, so these three requests overlap although they are
    // awaited one after another. Awaiting each call directly would run them in sequence.
    auto liveCategoriesTask = xtream->loadLiveCategories(options);
    auto vodCategoriesTask = xtream->loadVodCategories(options);
    auto seriesCategoriesTask = xtream->loadSeriesCategories(options);
    auto liveCategoriesAnswer = co_await liveCategoriesTask;
    auto liveCategories = listOrEmpty(std::move(liveCategoriesAnswer), QStringLiteral("live_categories"), failures, state->log());
    auto vodCategoriesAnswer = co_await vodCategoriesTask;
    auto vodCategories = listOrEmpty(std::move(vodCategoriesAnswer), QStringLiteral("vod_categories"), failures, state->log());
    auto seriesCategoriesAnswer = co_await seriesCategoriesTask;
    auto seriesCategories = listOrEmpty(std::move(seriesCategoriesAnswer), QStringLiteral("series_categories"), failures, state->log());

    // The second round begins once all the category answers are in, so at most three of these list
    // requests are under way at a time.
    auto liveTask = xtream->loadLiveStreams(std::nullopt, options);
    auto vodTask = xtream->loadVodStreams(std::nullopt, options);
    auto seriesTask = xtream->loadSeries(std::nullopt, options);
    auto liveAnswer = co_await liveTask;
    auto live = listOrEmpty(std::move(liveAnswer), QStringLiteral("live_streams"), failures, state->log());
    auto moviesAnswer = co_await vodTask;
    auto movies = listOrEmpty(std::move(moviesAnswer), QStringLiteral("vod_streams"), failures, state->log());
    auto seriesAnswer = co_await seriesTask;
    auto series = listOrEmpty(std::move(seriesAnswer), QStringLiteral("series"), failures, state->log());

    // Categories alone do not make a catalogue. Ten movies with a failed channel list still
    // succeed with no channels; no items at all gives "panel empty" if every request was answered,
    // or the classified error if any of the six failed. Either failure returns before the cache
    // write, so the cached catalogue stays.
    if (live.isEmpty() && movies.isEmpty() && series.isEmpty())
        co_return failed<CatalogSnapshot>(failures.isEmpty() ? loadErrors::panelEmpty : classifyLoadError(failures.values()));

    // The fields are filled by position: movies, series, channels, then movie, series and live
    // categories. The three category lists share one type, so swapping them would compile and mix
    // up the sections.
    CatalogSnapshot snapshot{movies, series, live, toCategories(vodCategories), toCategories(seriesCategories),
                             toCategories(liveCategories)};
    // A list whose fetch failed keeps its cache.
    auto unlessFailed = [&](const QString &action, const auto &list) {
        // For example, if "vod_streams" failed while the rest arrived, the movies become nullopt
        // and keep their cache, while the other five lists are written, empty ones included.
        return failures.contains(action) ? std::nullopt : std::optional(list);
    };
    // The write takes its own copies of the lists, so it has to be set up before the snapshot is
    // moved into the result below.
    state->startCacheWrite(credentials.accountKey(),
                           CatalogLists{.liveCategories = unlessFailed("live_categories", snapshot.liveCategories),
                                        .liveStreams = unlessFailed("live_streams", snapshot.liveStreams),
                                        .movieCategories = unlessFailed("vod_categories", snapshot.movieCategories),
                                        .movies = unlessFailed("vod_streams", snapshot.movies),
                                        .series = unlessFailed("series", snapshot.series),
                                        .seriesCategories = unlessFailed("series_categories", snapshot.seriesCategories)});
    co_return Result<CatalogSnapshot>::success(std::move(snapshot));
}

// Loads channels and movies with their categories in one call. Unlike a panel, a portal reports
// partial success through two completeness flags instead of one failure per list.
QCoro::Task<Result<CatalogSnapshot>> ContentRepository::syncPortal(std::shared_ptr<State> state, AccountCredentials credentials) {
    const QString key = credentials.accountKey();
    const QString allLabel = state->localized("home_category_all", "All");
    auto loaded = co_await state->services.portals->loadPortalCatalogue(key, credentials.serverUrl, credentials.username, allLabel);
    if (!loaded) {
        state->log().logError(QStringLiteral("[STALKER] getContent failed: ") + loaded.failure().message, kTag);
        co_return failed<CatalogSnapshot>(classifyNetworkError(loaded.failure()));
    }
    // Refers into `loaded`, which lives in the coroutine frame until the end, so no copy of the
    // catalogue is needed here.
    const PortalCatalogue &portal = loaded.value();
    // Returning before startCacheWrite means that a portal answering with nothing leaves the
    // cached catalogue untouched, its series included.
    if (portal.channels.isEmpty() && portal.movies.isEmpty()) co_return failed<CatalogSnapshot>(loadErrors::panelEmpty);
    CatalogSnapshot snapshot{portal.movies, {}, portal.channels, portal.vodCategories, {}, portal.liveCategories};
    // Portals have no series: whatever series the account had cached go. A list cut short by a
    // page that could not be read keeps its cache, with its categories, as a panel's failed list.
    auto ifComplete = [](bool complete, const auto &list) { return complete ? std::optional(list) : std::nullopt; };
    // The order here differs from the snapshot's: live categories, channels, movie categories,
    // movies, series, series categories. With channelsComplete false and moviesComplete true, the
    // first two are nullopt and keep their cache, the movie lists are written, and the series
    // lists are emptied. The caller's snapshot still holds the partial channels.
    state->startCacheWrite(key, CatalogLists{ifComplete(portal.channelsComplete, snapshot.liveCategories),
                                             ifComplete(portal.channelsComplete, snapshot.liveStreams),
                                             ifComplete(portal.moviesComplete, snapshot.movieCategories),
                                             ifComplete(portal.moviesComplete, snapshot.movies), QList<Series>{},
                                             QList<MediaCategory>{}});
    co_return Result<CatalogSnapshot>::success(std::move(snapshot));
}

// Turns a playlist into a catalogue of channels alone, with its groups as the live categories.
// forceRefresh is passed on to the playlist source, which decides between its cached playlist and
// a new load.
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
    // A playlist without channels counts as a failure and returns before the write, so the
    // channels cached earlier remain.
    if (playlist.channels.isEmpty()) co_return failed<CatalogSnapshot>(loadErrors::panelEmpty);
    CatalogSnapshot snapshot{{}, {}, playlist.channels, {}, {}, playlist.groups};
    // Warms the playlist's guide; nobody waits for it.
    if (state->services.guides) state->services.guides->getSourceEpg(key);
    // The movie and series lists are given as empty lists, not left out, so entries cached under
    // this account key for them are cleared.
    state->startCacheWrite(key, CatalogLists{snapshot.liveCategories, snapshot.liveStreams, QList<MediaCategory>{},
                                             QList<Movie>{}, QList<Series>{}, QList<MediaCategory>{}});
    co_return Result<CatalogSnapshot>::success(std::move(snapshot));
}

QCoro::Task<Result<CatalogSnapshot>> ContentRepository::readCachedCatalogue(AccountCredentials credentials) {
    // Not a coroutine itself: it hands back the other overload's task. The nullptr becomes an
    // empty std::function, which selects the reading of everything at once.
    return readCachedCatalogue(std::move(credentials), nullptr);
}

// Reads the cached catalogue without asking the source. Exceptions from the reads, and from
// firstScreen itself, end in the catch below and come back as the generic load failure.
QCoro::Task<Result<CatalogSnapshot>> ContentRepository::readCachedCatalogue(AccountCredentials credentials,
                                                                            std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen) {
    auto state = m_state;
    const QString key = credentials.accountKey();
    // The reference stays valid across the awaits because `state` above shares ownership of the
    // cache.
    CatalogCache &cache = *state->services.cache;
    try {
        // Without a first screen all six reads run at once; with one, the series and channels
        // start once the movies and categories are in.
        auto movies = cache.cachedMovies(key);
        // These are optionals because the tasks start as soon as they are created: in first-screen
        // mode they must not exist yet.
        std::optional<QCoro::Task<QList<Series>>> series;
        std::optional<QCoro::Task<QList<LiveStream>>> live;
        if (!firstScreen) {
            series.emplace(cache.cachedSeries(key));
            live.emplace(cache.cachedLiveStreams(key));
        }
        // This call still goes through `this`. It is fine because the coroutine has not suspended
        // so far; after the first co_await the repository may be gone, so calls on it must not
        // move below that point.
        auto categoriesTask = readCachedCategories(credentials);
        CatalogSnapshot snapshot;
        snapshot.movies = co_await movies;
        // The same condition as at the start of the reads: dereferencing these optionals in
        // first-screen mode would be undefined.
        if (!firstScreen) {
            snapshot.series = co_await *series;
            snapshot.liveStreams = co_await *live;
        }
        auto categories = co_await categoriesTask;
        // The category read reports trouble as a Result and has already logged it, so its failure
        // is passed on without a second log line.
        if (!categories) co_return Result<CatalogSnapshot>::failure(categories.failure());
        snapshot.movieCategories = std::move(categories.value().movieCategories);
        snapshot.seriesCategories = std::move(categories.value().seriesCategories);
        snapshot.liveCategories = std::move(categories.value().liveCategories);
        if (firstScreen) {
            // The categories must be in the snapshot by now, because firstScreen receives a copy
            // and sees nothing added later. With no cached movies the callback is skipped and the
            // reads go straight on.
            if (!snapshot.movies.isEmpty()) co_await firstScreen(snapshot);
            auto laterSeries = cache.cachedSeries(key);
            auto laterLive = cache.cachedLiveStreams(key);
            snapshot.series = co_await laterSeries;
            snapshot.liveStreams = co_await laterLive;
        }
        co_return Result<CatalogSnapshot>::success(std::move(snapshot));
    } catch (...) {
        state->log().logError(QStringLiteral("Cache read failed: ") + errorText(std::current_exception()), kTag);
    }
    co_return failed<CatalogSnapshot>(loadErrors::generic);
}

// Starts the three category reads together and then collects them. It answers with all three lists
// or a failure; an exception in one read discards the others' results.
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

// Forgets the state held by the guide, playlist and portal services where these exist, then waits
// for the cache to drop the account's entries.
QCoro::Task<void> ContentRepository::clearCatalogueCache(AccountCredentials credentials) {
    auto state = m_state;
    const QString key = credentials.accountKey();
    if (state->services.guides) state->services.guides->forgetSource(key);
    if (state->services.playlists) state->services.playlists->forgetSource(key);
    if (state->services.portals) state->services.portals->clearCatalogueCache(key);
    co_await state->services.cache->clearAccount(key);
}

// ---- details ---------------------------------------------------------------------------------

namespace {

// An extra key put beside the movie record's own fields. cacheMovieDetails writes it and
// decodeMovie tests for it, so both must use this constant.
const QString kDetailsAt = QStringLiteral("detailsAt");
const QString kCacheTag = CatalogCache::kTag;

struct StoredMovie {
    Movie movie;
    bool detailsFetched = false;  // the entry holds fetched details, not only the list item
};

// The fetched details over the stored list item: where the details answer leaves a list field
// at its placeholder ("0", the epoch, empty, no rating), the stored value stays.
Movie withListFields(Movie fetched, const std::optional<StoredMovie> &stored, const QString &id) {
    // An id that is empty or "0" is replaced by the requested one, even without a stored item, so
    // the returned movie carries the id it was asked for.
    if (fetched.streamId.isEmpty() || fetched.streamId.toString() == QLatin1String("0")) fetched.streamId = id;
    if (!stored) return fetched;
    const Movie &list = stored->movie;
    // Fields are filled one at a time. With a fetched rating of 0 and an empty name against a
    // stored 7.5 and "Alpha", the result takes both stored values, while a fetched rating of 6
    // would stay. Fields not named here, such as the description, come from the fetched movie.
    if (fetched.name.isEmpty()) fetched.name = list.name;
    if (fetched.added.microsSinceEpoch() == 0) fetched.added = list.added;
    if (fetched.categoryId.isEmpty() || fetched.categoryId.toString() == QLatin1String("0")) fetched.categoryId = list.categoryId;
    if (fetched.rating == 0) fetched.rating = list.rating;
    if (fetched.icon.isEmpty()) fetched.icon = list.icon;
    if (fetched.cover.isEmpty()) fetched.cover = list.cover;
    if (!fetched.containerExtension || fetched.containerExtension->isEmpty()) fetched.containerExtension = list.containerExtension;
    return fetched;
}

}  // namespace

// Cache and fetch steps shared by vodDetails and seriesDetails. They are static and take the State
// by shared pointer, so the background refresh can use them without a repository.
struct ContentRepository::Details {
    // The entry under the id, decoded; none when it is absent, and, logged with the failure line,
    // when it cannot be read.
    template <typename Entry>
    static QCoro::Task<std::optional<Entry>> readCachedEntry(std::shared_ptr<State> state, CatalogStore *store, QString accountKey,
                                                             QString id, std::optional<Entry> (*decode)(const Json &, const DateTime &),
                                                             QString failureLine) {
        try {
            // The cache's one-time cleanup is awaited before the entry is read.
            co_await state->services.cache->cleanupOnce();
            auto text = co_await store->readStoreEntry(accountKey, id);
            if (!text) co_return std::nullopt;
            auto json = parseJson(text->toUtf8());
            // Thrown rather than returned so that unreadable JSON, a wrong shape and an
            // undecodable record all reach the one catch that logs. The caller then sees no entry
            // and goes on as if nothing were cached.
            if (!json || !json->is_object()) throw std::runtime_error("the cached entry is not a JSON object");
            auto entry = decode(*json, state->services.clock->now());
            if (!entry) throw std::runtime_error("the cached entry does not read");
            co_return std::move(*entry);
        } catch (...) {
            state->log().logError(failureLine + errorText(std::current_exception()), kCacheTag);
        }
        co_return std::nullopt;
    }

    static std::optional<StoredMovie> decodeMovie(const Json &json, const DateTime &now) {
        auto entry = cachedMovieFromJson(json, now);
        if (!entry) return std::nullopt;
        // Only the presence of the marker counts; the time stored in it is not read here.
        return StoredMovie{std::move(entry->movie), json.contains(kDetailsAt.toStdString())};
    }
    static std::optional<CachedSeries> decodeSeries(const Json &json, const DateTime &now) { return cachedSeriesFromJson(json, now); }

    static QCoro::Task<std::optional<StoredMovie>> readCachedMovie(std::shared_ptr<State> state, QString accountKey, QString id) {
        // The store pointer is taken before `state` is moved into the call. It stays valid because
        // the reading coroutine keeps that State, and with it the cache, until it ends.
        CatalogStore *store = &state->services.cache->movies();
        return readCachedEntry<StoredMovie>(std::move(state), store, std::move(accountKey), std::move(id), &decodeMovie,
                                            QStringLiteral("❌ Error getting cached movie details: "));
    }

    // Stores a movie with its details marker. Exceptions are logged and swallowed, so a failed
    // write does not cost vodDetails the answer it has already fetched.
    static QCoro::Task<void> cacheMovieDetails(std::shared_ptr<State> state, QString accountKey, QString id, Movie movie) {
        try {
            co_await state->services.cache->cleanupOnce();
            const DateTime now = state->services.clock->now();
            Json entry = toJson(CachedMovie{std::move(movie), accountKey, now});
            // Marks the details as fetched, so a title the panel gives no external id is not asked
            // for again at every open; the next catalogue write that changes its list fields drops it.
            entry[kDetailsAt.toStdString()] = now.millisSinceEpoch();
            KeyedTexts entries{{id, toJsonBytes(entry)}};
            auto put = state->services.cache->movies().putStoreEntries(accountKey, std::move(entries));
            const StoreWrite written = co_await put;
            // The entry was accepted but not persisted, so this is logged and not treated as an
            // error.
            if (written == StoreWrite::memoryOnly)
                state->log().logError(QStringLiteral("Movie details kept in memory only (no box key)"), kCacheTag);
        } catch (...) {
            state->log().logError(QStringLiteral("❌ Error caching movie details: ") + errorText(std::current_exception()), kCacheTag);
        }
    }

    static QCoro::Task<std::optional<CachedSeries>> readCachedSeries(std::shared_ptr<State> state, QString accountKey, QString id) {
        CatalogStore *store = &state->services.cache->series();
        return readCachedEntry<CachedSeries>(std::move(state), store, std::move(accountKey), std::move(id), &decodeSeries,
                                             QStringLiteral("❌ Error getting cached series entry: "));
    }

    // The fetched series keeps the catalogue's list fields of the stored entry.
    static QCoro::Task<void> cacheSeriesDetails(std::shared_ptr<State> state, QString accountKey, QString id, Series series) {
        try {
            // The entry is read again at write time instead of being passed in: a background
            // refresh can take seconds, and a sync may have changed the list fields meanwhile.
            auto stored = co_await readCachedSeries(state, accountKey, id);
            if (stored) {
                // Unlike the movie merge, the stored fields win even where the fetched ones are
                // filled: stored "Alpha" against fetched "Alpha (HD)" keeps "Alpha" in the cache.
                // The seasons and other details come from the fetched series.
                const Series &list = stored->series;
                series.name = list.name;
                series.added = list.added;
                series.categoryId = list.categoryId;
                series.rating = list.rating;
                series.icon = list.icon;
                series.cover = list.cover;
            }
            // Keeps the id inside the record equal to the key it is stored under.
            series.seriesId = id;
            // The new timestamp restarts the age that seriesDetails compares with
            // seriesRefreshAge.
            const Json entry = toJson(CachedSeries{std::move(series), accountKey, state->services.clock->now()});
            KeyedTexts entries{{id, toJsonBytes(entry)}};
            auto put = state->services.cache->series().putStoreEntries(accountKey, std::move(entries));
            const StoreWrite written = co_await put;
            if (written == StoreWrite::memoryOnly)
                state->log().logError(QStringLiteral("Series details kept in memory only (no box key)"), kCacheTag);
        } catch (...) {
            state->log().logError(QStringLiteral("❌ Error caching series details: ") + errorText(std::current_exception()), kCacheTag);
        }
    }

    // Asks the panel for one series and converts the answer. It touches no cache, so the
    // foreground and background callers each decide what to store.
    static QCoro::Task<SourceResult<Series>> fetchSeriesDetails(std::shared_ptr<State> state, AccountCredentials credentials,
                                                                qint64 id) {
        auto client = state->services.xtream->getXtreamClient(credentials);
        if (!client) co_return SourceResult<Series>::failure(SourceError::of(client.failure().message));
        const std::shared_ptr<XtreamCode> xtream = client.value();
        // Named arguments: GCC 12 destroys temporaries of a co_await expression twice.
        const XtreamSeriesItem item = seriesItemForId(id);
        const CallOptions options{state->limits.seriesInfo};
        auto task = xtream->loadSeriesInfo(item, options);
        auto info = co_await task;
        if (!info) co_return SourceResult<Series>::failure(info.failure());
        co_return SourceResult<Series>::success(seriesInfoToSeries(info.value(), QString::number(id)));
    }

    static QCoro::Task<void> refreshSeriesInBackground(std::shared_ptr<State> state, AccountCredentials credentials, qint64 id,
                                                       QString marker) {
        auto fetched = co_await fetchSeriesDetails(state, credentials, id);
        // An answer without seasons leaves the stored entry as it is; failures pass silently.
        if (fetched && !fetched.value().seasonEpisodes.empty()) {
            const QString key = credentials.accountKey();
            const QString idText = QString::number(id);
            auto write = cacheSeriesDetails(state, key, idText, std::move(fetched).value());
            co_await write;
        }
        // Released after the write has finished, so opening the series meanwhile starts no second
        // fetch. Failed and season-less answers reach this line too, which lets a later open try
        // again.
        state->refreshingSeries.remove(marker);
    }

    static void scheduleSeriesRefresh(std::shared_ptr<State> state, AccountCredentials credentials, qint64 id) {
        const QString marker = credentials.accountKey() + ':' + QString::number(id);
        // No await lies between this test and the insert, so on the one thread two calls cannot
        // both pass it.
        if (state->refreshingSeries.contains(marker)) return;
        state->refreshingSeries.insert(marker);
        // The returned task is dropped on purpose: a QCoro coroutine runs on without its Task
        // object, and its parameters hold the State it needs.
        refreshSeriesInBackground(state, std::move(credentials), id, marker);
    }
};

// Serves the stored movie when it is complete enough, and otherwise asks the panel, merges and
// stores. Playlists are refused at once, and portals are answered from the cache alone.
QCoro::Task<Result<Movie>> ContentRepository::vodDetails(AccountCredentials credentials, qint64 movieId) {
    auto state = m_state;
    if (credentials.sourceType == AccountSourceType::m3u) co_return failed<Movie>(QStringLiteral("M3U playlists have no VOD catalogue"));
    const QString key = credentials.accountKey();
    const QString id = QString::number(movieId);
    const QString label = QStringLiteral("Error fetching VOD details for ID ") + id;
    const bool portal = credentials.sourceType == AccountSourceType::stalker;
    auto cached = co_await Details::readCachedMovie(state, key, id);
    if (cached) {
        const Movie &m = cached->movie;
        // The panel's answer gives 0 for a title it has no external id of.
        const bool externalId = m.tmdbId.value_or(0) > 0;
        // Fetched details always suffice. A plain list item needs a description and, for a panel,
        // an external id too: with a description and tmdbId 0 a panel movie is fetched, while a
        // portal movie is returned as it is.
        if (cached->detailsFetched || (!m.description.isEmpty() && (externalId || portal)))
            co_return Result<Movie>::success(m);
    }
    if (portal) {
        // There is no details request for portals, so even a movie without a description is the
        // best answer available.
        if (cached) co_return Result<Movie>::success(cached->movie);
        co_return failed<Movie>(QStringLiteral("No portal movie for id ") + id);
    }
    // Logs and labels the failures of the steps below in one place. It captures locals by
    // reference, so it must stay within this coroutine.
    auto fail = [&](const QString &error) {
        state->log().logError(QStringLiteral("[VOD_DETAIL] %1 failed: %2").arg(id, error), kTag);
        return Result<Movie>::failure(labelledFailure(label, error));
    };
    // The client is made (or found) first; the details request does not go through it.
    auto client = state->services.xtream->getXtreamClient(credentials);
    if (!client) co_return fail(client.failure().message);
    const auto origin = sourceOrigin(credentials);
    if (!origin) co_return fail(QStringLiteral("the server URL does not parse"));
    auto request = state->services.vodInfo->fetchVodInfo(*origin, credentials.username, credentials.password, movieId);
    auto info = co_await request;
    if (!info) co_return fail(info.failure().message);
    Movie movie = withListFields(vodInfoToMovie(info.value()), cached, id);
    // Awaited, so the entry is written before the caller gets the movie. A copy goes to the cache
    // because the original is moved into the result next.
    co_await Details::cacheMovieDetails(state, key, id, movie);
    co_return Result<Movie>::success(std::move(movie));
}

// Returns stored seasons at once, even old ones, and refreshes those behind the caller's back.
// Without stored seasons the caller waits for the panel.
QCoro::Task<Result<Series>> ContentRepository::seriesDetails(AccountCredentials credentials, qint64 seriesId) {
    auto state = m_state;
    if (credentials.sourceType != AccountSourceType::xtream)
        co_return failed<Series>(QStringLiteral("This source has no series catalogue"));
    const QString key = credentials.accountKey();
    const QString id = QString::number(seriesId);
    auto cached = co_await Details::readCachedSeries(state, key, id);
    // An entry without seasons is treated as a bare list item. A series the panel lists no seasons
    // for is therefore fetched anew at each open.
    if (cached && !cached->series.seasonEpisodes.empty()) {
        // With the default limit of 86,400 seconds, an entry 25 hours old (90,000 seconds) is
        // returned and also refreshed; one of exactly 24 hours is just returned.
        const auto age = std::chrono::microseconds(cached->cachedAt.microsTo(state->services.clock->now()));
        if (age > state->limits.seriesRefreshAge) Details::scheduleSeriesRefresh(state, credentials, seriesId);
        co_return Result<Series>::success(std::move(cached->series));
    }
    auto fetched = co_await Details::fetchSeriesDetails(state, credentials, seriesId);
    if (!fetched) co_return Result<Series>::failure(labelledFailure(QStringLiteral("Error fetching series details"), fetched.failure().message));
    co_await Details::cacheSeriesDetails(state, key, id, fetched.value());
    // The caller gets the fetched series; the stored one carries the list fields.
    co_return Result<Series>::success(std::move(fetched).value());
}

// ---- links, guides, account checks -----------------------------------------------------------

QCoro::Task<Result<StreamLink>> ContentRepository::streamLink(StreamLinkRequest request) {
    // The local keeps the State, and so `links` and the label callback inside it, alive until the
    // link task is done.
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
    // The function is copied into the coroutine frame because a coroutine lambda reads its
    // captures from the function object, which must then outlive the task it returned.
    auto resolve = m_state->services.resolveEndpoint;
    if (!resolve) co_return failed<AccountCredentials>(QStringLiteral("error_endpoint_unreachable"));
    auto task = resolve(std::move(password), std::move(serverUrl), requireActiveLine, std::move(username));
    co_return co_await task;
}

// Follows the same pattern as resolveEndpoint: the callback is held in a local while its task
// runs, and an empty one gives a labelled failure instead of a call.
QCoro::Task<Result<ServerInfo>> ContentRepository::accountServerInfo(AccountCredentials credentials) {
    auto info = m_state->services.accountServerInfo;
    if (!info)
        co_return Result<ServerInfo>::failure(labelledFailure(QStringLiteral("Error fetching server info"), QStringLiteral("no source checks")));
    auto task = info(std::move(credentials));
    co_return co_await task;
}

}  // namespace brevlin
