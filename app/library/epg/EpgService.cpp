/*
 * Loads XMLTV guides per source key and answers programme lookups from the tables in memory. A
 * request passes through getSourceEpg, which decides between serving the held table, waiting for a
 * load and starting one in the background; loadFor makes callers share a running load, and
 * loadGuideSource downloads, parses on a worker and stores. The coroutines hold the shared State
 * themselves, so they can outlive the service. Each load compares the key's generation before it
 * stores a table or a failure.
 */
#include "app/library/epg/EpgService.h"

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Gzip.h"
#include "app/core/Localization.h"
#include "app/library/epg/PlaylistSource.h"

#include <algorithm>

namespace brevlin {

// The token tells a load's own entry from one that a later load placed under the same key.
struct GuideLoad {
    quint64 token = 0;
    SharedTask<bool> task;
};

struct EpgService::State {
    std::shared_ptr<DownloadService> downloads;
    std::shared_ptr<PlaylistSource> playlists;
    std::shared_ptr<Clock> clock;
    QHash<QString, GuideSourceEntry> guides;
    QHash<QString, WantedIdsProvider> wantedIdProviders;
    QHash<QString, QString> guideUrls;
    QHash<QString, GuideLoad> guideLoads;
    // Moves when a key is forgotten, so a load started before cannot store into a later life.
    QHash<QString, quint64> generation;
    quint64 nextToken = 0;
};

namespace {

const QString kEpgTag = QStringLiteral("EpgService");

const RequestHeaders kGuideHeaders = {
    {"User-Agent",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36"},
    {"Accept", "*/*"},
};

using State = EpgService::State;

std::optional<CachedPlaylist> playlistOf(const State &s, const QString &key) {
    return s.playlists ? s.playlists->cachedPlaylist(key) : std::nullopt;
}

bool isKnown(const State &s, const QString &key) { return s.guideUrls.contains(key) || playlistOf(s, key).has_value(); }

QString guideUrlOf(const State &s, const QString &key) {
    const QString registered = s.guideUrls.value(key);
    if (!registered.isEmpty()) return registered;
    if (auto playlist = playlistOf(s, key)) return playlist->playlist.epgUrl.value_or(QString());
    return {};
}

// Ids are lower-cased. The playlist's channel ids win, and the provider is asked only when they
// give none. No value means that the guide is not filtered by channel.
QCoro::Task<std::optional<QSet<QString>>> wantedIdsOf(std::shared_ptr<State> s, QString key) {
    if (auto playlist = playlistOf(*s, key)) {
        QSet<QString> ids;
        for (const LiveStream &c : playlist->playlist.channels)
            if (c.channelId && !c.channelId->isEmpty()) ids.insert(c.channelId->toString().toLower());
        if (!ids.isEmpty()) co_return ids;
    }
    // A copy, because the entry in the hash may be replaced or removed while the provider's
    // coroutine is suspended, and that coroutine may still use what the callable captured.
    const WantedIdsProvider provider = s->wantedIdProviders.value(key);
    if (!provider) co_return std::nullopt;
    try {
        auto task = provider();
        std::optional<QSet<QString>> given = co_await std::move(task);
        if (!given || given->isEmpty()) co_return std::nullopt;
        QSet<QString> lower;
        for (const QString &id : *given) lower.insert(id.toLower());
        co_return lower;
    } catch (...) {
        co_return std::nullopt;  // a failing provider must not cost the guide: keep every channel
    }
}

XmltvChannelTable lowerCased(const XmltvChannelTable &byId) {
    XmltvChannelTable out;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) out.insert(it.key().toLower(), it.value());
    return out;
}

// The lower-cased table is built first, since the move empties the source.
void storeTable(GuideSourceEntry &entry, XmltvChannelTable table, const DateTime &now) {
    entry.byLowerId = lowerCased(table);
    entry.byId = std::move(table);
    entry.fetchedAt = now;
}

// Creates the entry when the source has none, so a source that has only failed still has a
// back-off for getSourceEpg to honour.
void recordFailure(State &s, const QString &key, const QString &why) {
    logError(QStringLiteral("[EPG] XMLTV guide load failed: ") + why, kEpgTag);
    GuideSourceEntry &entry = s.guides[key];
    const int n = entry.failures;
    // The wait doubles up to its cap: n = 0 gives 120, 1 gives 240, 2 gives 480, and 3 gives 960,
    // cut to 900. Limiting n to 10 keeps the shift in range however many failures add up.
    const int64_t wait = std::min<int64_t>(120LL << std::min(n, 10), 900);
    entry.failures = n + 1;
    entry.retryAfter = s.clock->now().addSeconds(wait);
}

QCoro::Task<bool> loadGuideSource(std::shared_ptr<State> s, QString key) {
    const quint64 generation = s->generation.value(key);
    // Checked after the waits and before anything is stored. The generation catches a key that was
    // forgotten and then registered again, which isKnown alone would accept.
    auto stillWanted = [&] { return s->generation.value(key) == generation && isKnown(*s, key); };

    const QString url = guideUrlOf(*s, key);
    // Without an address no failure is recorded, so no back-off starts and the next request looks
    // again.
    if (url.isEmpty()) co_return false;

    auto downloads = s->downloads;
    auto download = downloads->downloadWithTimeout(QUrl(url), DownloadService::kGuideLimit, QStringLiteral("EPG"), kGuideHeaders);
    DownloadResult body = co_await std::move(download);
    if (body.isFailure()) {
        if (stillWanted()) recordFailure(*s, key, body.failure().message);
        co_return false;
    }

    XmltvParseJob job;
    // Must look at the bytes before the next line moves them out.
    job.gzip = isGzipBytes(body.value());
    job.bytes = std::move(body).value();
    job.window = EpgWindow::around(s->clock->now());
    auto wanted = wantedIdsOf(s, key);
    job.wantedIds = co_await std::move(wanted);

    XmltvParseResult parsed;
    try {
        // The job moves into the closure, so the worker owns its input and touches nothing of
        // State.
        auto parse = runInWorker([job = std::move(job)] { return parseXmltv(job); });
        parsed = co_await std::move(parse);
    } catch (const std::exception &e) {
        if (stillWanted()) recordFailure(*s, key, QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!stillWanted()) co_return false;

    GuideSourceEntry &entry = s->guides[key];
    if (parsed.isComplete()) {
        storeTable(entry, std::move(parsed.channels), s->clock->now());
        entry.failures = 0;
        entry.retryAfter.reset();
        entry.stale = false;
        co_return true;
    }
    // A broken body still gives what it held before the break, but is retried on the back-off.
    if (!parsed.channels.isEmpty()) {
        storeTable(entry, std::move(parsed.channels), s->clock->now());
        entry.stale = true;
    }
    // If the broken body gave no channels, the table of an earlier load stays in place. Either way
    // retryAfter now holds back the next attempt.
    recordFailure(*s, key, *parsed.error);
    co_return false;
}

// Gives the running load of the key, or starts one. A load that is already done must not be
// inserted: its own clean-up has passed, so the entry would remain and later callers would join a
// finished load instead of starting a new one.
SharedTask<bool> loadFor(const std::shared_ptr<State> &s, const QString &key) {
    if (auto it = s->guideLoads.constFind(key); it != s->guideLoads.cend()) return it->task;
    const quint64 token = ++s->nextToken;
    // Everything comes in as a parameter, because a coroutine's frame keeps its parameters but not
    // the captures of a temporary lambda.
    auto run = [](std::shared_ptr<State> s, QString key, quint64 token) -> QCoro::Task<bool> {
        auto load = loadGuideSource(s, key);
        const bool ok = co_await std::move(load);
        // After forgetSource a newer load may be registered under this key; the token check keeps
        // the old load from removing it.
        if (auto it = s->guideLoads.find(key); it != s->guideLoads.end() && it->token == token) s->guideLoads.erase(it);
        co_return ok;
    };
    SharedTask<bool> task(run(s, key, token));
    // A load that finished without suspending has already tried to remove itself.
    if (!task.isDone()) s->guideLoads.insert(key, GuideLoad{token, task});
    return task;
}

QList<EpgProgram> programmesOf(const State &s, const QString &key, const QString &channelId) {
    const auto it = s.guides.constFind(key);
    if (it == s.guides.cend()) return {};
    if (auto exact = it->byId.constFind(channelId); exact != it->byId.cend()) return *exact;
    return it->byLowerId.value(channelId.toLower());
}

// Clearing retryAfter lets the next request load at once even during a back-off. The failure count
// stays, so another failure continues the longer waits.
void markStale(State &s, const QString &key) {
    if (auto it = s.guides.find(key); it != s.guides.end()) {
        it->stale = true;
        it->retryAfter.reset();
    }
}

// A table fetched 2699 s ago is fresh, one fetched 2700 s ago is not. An entry without a fetch
// time has only failures behind it and is not fresh.
bool isFresh(const GuideSourceEntry &e, const DateTime &now) {
    return !e.stale && e.fetchedAt && e.fetchedAt->microsTo(now) < EpgService::kFreshFor.count() * DateTime::kMicrosPerSecond;
}

}  // namespace

EpgService::EpgService(std::shared_ptr<DownloadService> downloads, std::shared_ptr<PlaylistSource> playlists,
                       std::shared_ptr<Clock> clock)
    : m_state(std::make_shared<State>()) {
    m_state->downloads = std::move(downloads);
    m_state->playlists = std::move(playlists);
    m_state->clock = std::move(clock);
    if (m_state->playlists) {
        // State owns the playlist source, which keeps this hook; a strong pointer in it would form
        // a cycle that frees neither.
        std::weak_ptr<State> weak = m_state;
        m_state->playlists->setGuideStaleHook([weak](const QString &key) {
            if (auto s = weak.lock()) markStale(*s, key);
        });
    }
}

// An entry that is fresh or still backing off returns at once, even when it holds no table.
// Otherwise a load starts or is joined, and the caller waits for it only if the source has not
// parsed yet.
QCoro::Task<void> EpgService::getSourceEpg(QString key) {
    auto s = m_state;
    const auto it = s->guides.constFind(key);
    if (it == s->guides.cend()) {
        auto wait = loadFor(s, key).get();
        co_await std::move(wait);
        co_return;
    }
    const DateTime now = s->clock->now();
    if (isFresh(*it, now)) co_return;
    if (it->retryAfter && now.isBefore(*it->retryAfter)) co_return;
    // Read before loadFor, which may run far enough to change the guides hash and invalidate the
    // iterator.
    const bool everParsed = it->fetchedAt.has_value();
    SharedTask<bool> load = loadFor(s, key);
    if (!everParsed) {
        auto wait = load.get();
        co_await std::move(wait);
    }
}

QList<EpgProgram> EpgService::channelProgrammes(const QString &key, const QString &channelId) const {
    return programmesOf(*m_state, key, channelId);
}

QCoro::Task<QList<EpgProgram>> EpgService::xmltvProgrammesFor(QString key, QString channelKey, WantedIdsProvider wantedIds,
                                                              QString xmltvUrl) {
    if (channelKey.isEmpty() || xmltvUrl.isEmpty()) co_return QList<EpgProgram>{};
    // Registered before the load, which takes its address and provider from State. A new address
    // does not expire a table that is still fresh; it is used at the next load.
    m_state->guideUrls.insert(key, xmltvUrl);
    if (wantedIds) m_state->wantedIdProviders.insert(key, std::move(wantedIds));
    else m_state->wantedIdProviders.remove(key);
    auto state = m_state;  // the service may go while this waits
    auto wait = getSourceEpg(key);
    co_await std::move(wait);
    co_return programmesOf(*state, key, channelKey);
}

void EpgService::markGuideStale(const QString &key) { markStale(*m_state, key); }

// The returned task is dropped on purpose: the coroutine has already started and runs on with its
// own hold on State.
void EpgService::warmPlaylistEpg(const QString &key) { getSourceEpg(key); }

QCoro::Task<QList<EpgProgram>> EpgService::playlistChannelProgrammes(QString key, QString channelId) {
    if (channelId.isEmpty()) co_return QList<EpgProgram>{};
    auto state = m_state;  // the service may go while this waits
    auto wait = getSourceEpg(key);
    co_await std::move(wait);
    co_return programmesOf(*state, key, channelId);
}

QString uncategorizedLabel(const Translations *translations) {
    const QString key = QStringLiteral("category_uncategorized");
    if (translations && translations->hasKey(key)) return translations->text(key);
    return QStringLiteral("Uncategorized");
}

void EpgService::forgetSource(const QString &key) {
    m_state->guides.remove(key);
    m_state->wantedIdProviders.remove(key);
    m_state->guideUrls.remove(key);
    // The abandoned load runs on, but a new request for the key starts its own instead of joining
    // it.
    m_state->guideLoads.remove(key);
    // The counter is raised, not removed. A load begun at generation 0 then sees 1 and stores
    // nothing; a removed entry would read as 0 again and match.
    m_state->generation[key] += 1;
    if (m_state->playlists) m_state->playlists->forgetSource(key);
}

std::optional<GuideSourceEntry> EpgService::guideEntry(const QString &key) const {
    const auto it = m_state->guides.constFind(key);
    if (it == m_state->guides.cend()) return std::nullopt;
    return *it;
}

}  // namespace brevlin
