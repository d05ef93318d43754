/*
 * Fetches a source's playlist, has it parsed and keeps the outcome per source key. The two load
 * calls answer from the cache when they may and otherwise go to startPlaylistLoad, which joins a
 * running load or starts downloadAndParsePlaylist under a fresh token. awaitLoad hands the shared
 * result to its caller and clears the entry of the finished load. The coroutines work on the
 * shared State, and the token decides at the end whether a load may still store its playlist.
 */
#include "app/library/epg/PlaylistSource.h"

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Gzip.h"
#include "app/sources/m3u/PlaylistBytes.h"

namespace brevlin {

struct PlaylistLoad {
    QString url;
    // Tells this load from a later one under the same source key, even when both have the same
    // URL.
    quint64 token = 0;
    SharedTask<PlaylistResult> result;
};

struct PlaylistSource::State {
    std::shared_ptr<DownloadService> downloads;
    std::shared_ptr<Clock> clock;
    std::function<void(const QString &)> guideStaleHook;
    QHash<QString, CachedPlaylist> playlistCache;
    QHash<QString, PlaylistLoad> playlistLoads;
    QHash<QString, QHash<Text, PlaylistChannelLink>> playlistChannelLinks;
    // The token of the load started last per source: only that load may write the source's state.
    QHash<QString, quint64> latestLoad;
    // Raised before use, so the first load gets 1 and no load has 0, the value latestLoad yields
    // for a source it does not hold.
    quint64 nextToken = 0;
};

namespace {

const QString kPlaylistTag = QStringLiteral("PlaylistSource");

QString bodyShapeMessage(PlaylistBodyShape shape) {
    switch (shape) {
    case PlaylistBodyShape::html:
        return QStringLiteral("Playlist address answered with an HTML page, not an M3U playlist");
    case PlaylistBodyShape::empty:
        return QStringLiteral("Playlist address answered with an empty body");
    default:
        return QStringLiteral("Playlist address answered with text that is not an M3U playlist");
    }
}

void storeResult(PlaylistSource::State &state, const QString &sourceKey, const QString &url, const ParsedPlaylist &playlist) {
    state.playlistCache.insert(sourceKey, CachedPlaylist{url, playlist, state.clock->now(), state.clock->monotonicMicros()});
    // The table is built anew, so channels gone from the playlist lose their link. Channels
    // without a stream id get none, and of two with the same id the later one stays.
    QHash<Text, PlaylistChannelLink> links;
    links.reserve(playlist.channels.size());
    for (const LiveStream &c : playlist.channels)
        if (c.streamId) links.insert(*c.streamId, PlaylistChannelLink{c.url, c.httpHeaders});
    state.playlistChannelLinks.insert(sourceKey, std::move(links));
}

// The parameters are taken by value because the body still uses them after its awaits, when the
// caller's arguments may be gone.
QCoro::Task<PlaylistResult> downloadAndParsePlaylist(std::shared_ptr<PlaylistSource::State> state, QString sourceKey,
                                                     QString uncategorizedName, QString url, quint64 token) {
    const QUrl parsedUrl(url.trimmed());
    if (!isHttpUrl(parsedUrl))
        co_return PlaylistResult::failure(
            SourceError::of(QStringLiteral("Playlist URL must be an http or https address"), HttpErrorKind::badUrl));

    ParsedPlaylist playlist;
    if (isDirectMediaUrl(url)) {
        playlist = singleStreamPlaylist(url, uncategorizedName);
    } else {
        auto downloads = state->downloads;
        DownloadResult bytes = co_await downloads->downloadWithTimeout(parsedUrl, DownloadService::kPlaylistLimit,
                                                                      QStringLiteral("Playlist"));
        if (bytes.isFailure()) co_return PlaylistResult::failure(SourceError::fromHttp(bytes.failure()));

        PlaylistParseJob job;
        // Must be read before the next line moves the bytes away. Either sign is enough: a name
        // ending in .gz, or the bytes themselves when the URL goes on after that ending, as with a
        // query.
        job.gzip = isGzipBytes(bytes.value()) || url.toLower().endsWith(QLatin1String(".gz"));
        job.bytes = std::move(bytes).value();
        job.options.uncategorizedName = uncategorizedName;
        job.options.baseUrl = parsedUrl;
        PlaylistParseOutcome outcome;
        try {
            // The worker task is named before the await: GCC 12 destroys a lambda temporary inside
            // a co_await expression twice.
            auto parse = runInWorker([job = std::move(job)] { return parsePlaylistBytes(job); });
            outcome = co_await std::move(parse);
        } catch (const std::exception &e) {
            // An exception from the parse ends here as a badBody failure, so callers get a result
            // instead of a throw.
            co_return PlaylistResult::failure(
                SourceError::of(QStringLiteral("Playlist could not be read: ") + QString::fromUtf8(e.what()), HttpErrorKind::badBody));
        }
        playlist = std::move(outcome.playlist);
        // A body that starts with the header but lists no channels skips this block and succeeds
        // as an empty playlist. Without the header, a binary body becomes a single stream, while
        // an HTML page fails with its message.
        if (playlist.channels.isEmpty() && (playlist.isHlsManifest || !outcome.startsWithHeader)) {
            // An HLS media playlist or media data: the address is a stream. Anything else that is
            // no playlist (an error or login page) must not pass for a channel.
            if (!playlist.isHlsManifest && outcome.shape != PlaylistBodyShape::binary)
                co_return PlaylistResult::failure(SourceError::of(bodyShapeMessage(outcome.shape), HttpErrorKind::badBody));
            playlist = singleStreamPlaylist(url, uncategorizedName);
        }
        if (!playlist.warnings.isEmpty())
            logError(QStringLiteral("[M3U] %1 channel warning(s) in the playlist; line %2: %3")
                         .arg(playlist.warnings.size())
                         .arg(playlist.warnings.front().line)
                         .arg(playlist.warnings.front().message),
                     kPlaylistTag);
    }
    // Stored before the playlist is moved into the result. If load 1 for an old URL ends after
    // load 2 has started, latestLoad holds 2, so load 1 skips the store and still returns its
    // playlist.
    if (state->latestLoad.value(sourceKey) == token) storeResult(*state, sourceKey, url, playlist);
    co_return PlaylistResult::success(std::move(playlist));
}

// Takes the load by value, so this waiter keeps its hold on the shared task after the table entry
// is erased or replaced.
QCoro::Task<PlaylistResult> awaitLoad(std::shared_ptr<PlaylistSource::State> state, QString sourceKey, PlaylistLoad load) {
    PlaylistResult result = co_await load.result.get();
    auto it = state->playlistLoads.find(sourceKey);
    // Looked up after the await because the table may have changed meanwhile. The first waiter to
    // resume erases the entry; later ones find none, or a newer load whose token differs and which
    // must stay.
    if (it != state->playlistLoads.end() && it->token == load.token) state->playlistLoads.erase(it);
    co_return result;
}

}  // namespace

PlaylistSource::PlaylistSource(std::shared_ptr<DownloadService> downloads, std::shared_ptr<Clock> clock)
    : m_state(std::make_shared<State>()) {
    m_state->downloads = std::move(downloads);
    m_state->clock = std::move(clock);
}

QCoro::Task<PlaylistResult> PlaylistSource::loadPlaylist(QString sourceKey, QString uncategorizedName, QString url) {
    auto it = m_state->playlistCache.constFind(sourceKey);
    if (it != m_state->playlistCache.constEnd() && it->url == url) co_return PlaylistResult::success(it->playlist);
    co_return co_await startPlaylistLoad(std::move(sourceKey), std::move(uncategorizedName), std::move(url));
}

QCoro::Task<PlaylistResult> PlaylistSource::loadPlaylistCached(QString sourceKey, QString uncategorizedName, QString url,
                                                               bool forceRefresh) {
    if (!forceRefresh) {
        auto it = m_state->playlistCache.constFind(sourceKey);
        const int64_t reuseMicros = std::chrono::duration_cast<std::chrono::microseconds>(kCacheReuse).count();
        // Age is measured on the monotonic clock, so setting the system time does not stretch or
        // shorten it. The limit is 120,000,000 microseconds: one less is still reused, exactly
        // that many loads again.
        if (it != m_state->playlistCache.constEnd() && it->url == url &&
            m_state->clock->monotonicMicros() - it->parsedAtMonotonic < reuseMicros)
            co_return PlaylistResult::success(it->playlist);
    } else if (m_state->guideStaleHook) {
        m_state->guideStaleHook(sourceKey);
    }
    co_return co_await startPlaylistLoad(std::move(sourceKey), std::move(uncategorizedName), std::move(url));
}

// Does not look at the cache. A forced refresh also comes through here, so it joins a load of the
// same URL that is already running instead of starting a second download.
QCoro::Task<PlaylistResult> PlaylistSource::startPlaylistLoad(QString sourceKey, QString uncategorizedName, QString url) {
    auto state = m_state;
    auto it = state->playlistLoads.constFind(sourceKey);
    if (it != state->playlistLoads.constEnd() && it->url == url) co_return co_await awaitLoad(state, sourceKey, *it);

    const quint64 token = ++state->nextToken;
    // Set before the load is created: a QCoro task starts running at once, and a direct media URL
    // can reach the token check before the next line is done.
    state->latestLoad.insert(sourceKey, token);
    PlaylistLoad load{url, token, SharedTask<PlaylistResult>(downloadAndParsePlaylist(state, sourceKey, uncategorizedName, url, token))};
    // A load that finished without suspending, such as one with a bad address, is not listed, as
    // there is nothing left to join. Otherwise this replaces the entry of a load for another URL,
    // whose waiters hold their own copies.
    if (!load.result.isDone()) state->playlistLoads.insert(sourceKey, load);
    co_return co_await awaitLoad(state, sourceKey, load);
}

std::optional<PlaylistChannelLink> PlaylistSource::playlistChannelHeaders(const QString &sourceKey, const QString &streamId) const {
    auto source = m_state->playlistChannelLinks.constFind(sourceKey);
    if (source == m_state->playlistChannelLinks.constEnd()) return std::nullopt;
    auto link = source->constFind(Text(streamId));
    if (link == source->constEnd()) return std::nullopt;
    return *link;
}

// Returns the entry whatever its age or URL; a caller that cares must compare those itself.
std::optional<CachedPlaylist> PlaylistSource::cachedPlaylist(const QString &sourceKey) const {
    auto it = m_state->playlistCache.constFind(sourceKey);
    if (it == m_state->playlistCache.constEnd()) return std::nullopt;
    return *it;
}

void PlaylistSource::forgetSource(const QString &sourceKey) {
    m_state->playlistCache.remove(sourceKey);
    m_state->playlistChannelLinks.remove(sourceKey);
    m_state->playlistLoads.remove(sourceKey);
    // With the entry gone, latestLoad yields 0 and a running load's token no longer matches.
    // nextToken is not reset, so a load started afterwards cannot get the same token as the old
    // one.
    m_state->latestLoad.remove(sourceKey);
}

// Replaces the previous hook; an empty function turns the call off, since loadPlaylistCached tests
// it first.
void PlaylistSource::setGuideStaleHook(std::function<void(const QString &)> hook) { m_state->guideStaleHook = std::move(hook); }

}  // namespace brevlin
