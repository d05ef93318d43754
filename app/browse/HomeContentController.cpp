/*
 * Runs the catalogue's loads as coroutines that meet in one state variant. load() goes from the
 * account to the cache and, if that has no items, to the source; with a cached catalogue on show
 * it leaves the source to refreshInBackground. refreshContent does a forced sync over the
 * catalogue on show. After a wait on the source, these three check that the controller still
 * exists and that their generation is current before they change the state. The first screen is
 * kept beside the state, in m_firstScreen, until safeEmit drops it.
 */
#include "app/browse/HomeContentController.h"

#include "app/core/Async.h"
#include "app/core/UseCase.h"
#include "app/library/catalog/Fingerprints.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QSet>

namespace brevlin {

namespace {

// A plain function, so the completion is a parameter of the coroutine's frame, not a capture.
QCoro::Task<void> untilShown(Completion shown) { co_await shown; }

// A completion that is done from the start, for a first screen that is not wanted: the task built
// on it does not hold up the source's read.
Completion completed() {
    Completion c;
    c.complete();
    return c;
}

// The first screen's tiles are on show: its next frames are drawn before the rest of the read
// starts.
constexpr int kFirstScreenFramesMs = 50;

// Collects the shown keys in a set and looks up each fresh item once. A new key counts as often as
// it occurs: fresh a, b, b against shown a gives 2.
template <typename T, typename Key>
int countNew(const QList<T> &fresh, const QList<T> &shown, Key key) {
    QSet<QString> known;
    known.reserve(shown.size());
    for (const auto &item : shown) known.insert(key(item));
    int n = 0;
    for (const auto &item : fresh) n += known.contains(key(item)) ? 0 : 1;
    return n;
}

bool hasItems(const CatalogSnapshot &s) { return !s.movies.isEmpty() || !s.series.isEmpty() || !s.liveStreams.isEmpty(); }

}  // namespace

int countCatalogChanges(const CatalogSnapshot &fresh, const CatalogSnapshot &shown) {
    return countNew(fresh.movies, shown.movies, movieKey) + countNew(fresh.series, shown.series, seriesKey) +
           countNew(fresh.liveStreams, shown.liveStreams, liveStreamKey);
}

HomeContentController::HomeContentController(std::shared_ptr<HomeCatalogueSource> source,
                                             std::shared_ptr<const AppLogger> logger,
                                             std::chrono::milliseconds sourceLimit)
    : m_source(std::move(source)), m_logger(std::move(logger)), m_sourceLimit(sourceLimit) {}

QString HomeContentController::errorKey() const {
    const auto *e = std::get_if<HomeError>(&m_state);
    return e ? e->message : QString();
}

bool HomeContentController::refreshing() const {
    const auto *l = loadedOf(m_state);
    return l && l->refreshing;
}

void HomeContentController::safeEmit(HomeContentState next) {
    if (m_closed) return;
    m_state = std::move(next);
    // Dropped before the signal, so a listener does not find a partial first screen beside the new
    // state.
    m_firstScreen.reset();
    emit stateChanged();
}

// Turns a timeout into an ordinary failed Result, so callers handle a silent source and a failing
// one in the same branch.
QCoro::Task<Result<CatalogSnapshot>> HomeContentController::limited(QCoro::Task<Result<CatalogSnapshot>> task) {
    auto answer = co_await withTimeout(std::move(task), m_sourceLimit);
    if (!answer) co_return resultFailure(QStringLiteral("error_connection_timeout"));
    co_return std::move(*answer);
}

void HomeContentController::firstScreenShown() {
    // Captures the completion current at this call, so if a newer first screen replaces the member
    // within the delay, this timer does not release that one. The timer hangs on qApp and fires
    // even if the controller is gone.
    QTimer::singleShot(kFirstScreenFramesMs, qApp, [shown = m_firstScreenOnShow]() mutable { shown.complete(); });
}

QCoro::Task<void> HomeContentController::load() {
    // The controller may be destroyed during a co_await. self is tested first after each one,
    // because isLoadStale already reads members.
    QPointer self(this);
    // Taking a new number makes the results of loads and refreshes still under way stale.
    const quint64 g = ++m_generation;
    try {
        auto active = co_await m_source->loadActiveAccount();
        if (!self || isLoadStale(g)) co_return;
        if (!active) {
            safeEmit(HomeError{active.failure().message == kStorageKey ? kStorageKey
                                                                       : QStringLiteral("home_error_account_load_failed")});
            co_return;
        }
        if (!active.value().account) {
            safeEmit(HomeError{QStringLiteral("home_error_no_account_selected")});
            co_return;
        }
        const IptvAccount account = *active.value().account;
        // A catalogue on show already (a load again after a refresh) is not replaced by a part.
        auto firstScreen = [self, g, account](CatalogSnapshot part) -> QCoro::Task<void> {
            if (!self || self->isLoadStale(g) || loadedOf(self->m_state)) return untilShown(completed());
            Completion shown;
            self->m_firstScreenOnShow = shown;
            // Not the controller's timer: the read goes on even if the controller goes first.
            QTimer::singleShot(kFirstScreenHoldMs, qApp, [shown]() mutable { shown.complete(); });
            // m_state is left alone here: kind() stays what it was, and listeners find the part
            // through firstScreen().
            self->m_firstScreen = HomeFirstScreen{account, std::make_shared<const CatalogSnapshot>(std::move(part))};
            emit self->stateChanged();
            return untilShown(shown);
        };
        auto cached = co_await m_source->loadCachedCatalogueInSteps(account.credentials, std::move(firstScreen));
        if (!self || isLoadStale(g)) co_return;
        // A failed cache read and a cache without items take the same way on to the source.
        // Categories alone do not count as items.
        if (cached && hasItems(cached.value())) {
            safeEmit(HomeLoaded{account, std::make_shared<const CatalogSnapshot>(std::move(cached).value()), false, {}});
            // Not awaited, so load() ends while the sync runs on. It shares g, and a later load or
            // refresh therefore makes it stale as well.
            refreshInBackground(account, g);
            co_return;
        }
        safeEmit(HomeLoading{});
        auto fetched = co_await limited(m_source->syncCatalogue(account.credentials));
        if (!self || isLoadStale(g)) co_return;
        if (fetched) {
            // Unlike the cache, the source's answer is shown even when it has no items.
            safeEmit(HomeLoaded{account, std::make_shared<const CatalogSnapshot>(std::move(fetched).value()), false, {}});
            co_return;
        }
        const QString message = fetched.failure().message;
        safeEmit(HomeError{message.isEmpty() ? QStringLiteral("error_content_load_generic") : message});
        m_logger->logError(QStringLiteral("❌ Failed to load content: ") + message, kTag);
    } catch (...) {
        if (!self) co_return;
        m_logger->logError(QStringLiteral("❌ Error loading content: ") + errorText(std::current_exception()), kTag);
        // An exception replaces the screen with an error only if no catalogue is on show and no
        // newer run has begun; otherwise it is just logged.
        if (!isLoadStale(g) && !loadedOf(m_state)) safeEmit(HomeError{QStringLiteral("error_content_load_generic")});
    }
}

QCoro::Task<void> HomeContentController::retryHomeLoad() {
    QPointer self(this);
    const auto *e = std::get_if<HomeError>(&m_state);
    // Only the storage error calls for a reset first; after other errors, or with no error, this
    // is a plain load().
    if (e && e->message == kStorageKey) {
        co_await m_source->resetLocalSecureStorage();
        if (!self) co_return;
    }
    co_await load();
}

QCoro::Task<void> HomeContentController::refreshInBackground(IptvAccount account, quint64 g) {
    QPointer self(this);
    try {
        auto fresh = co_await limited(m_source->syncCatalogue(account.credentials));
        if (!self || isLoadStale(g)) co_return;
        const auto *shown = loadedOf(m_state);
        if (!shown || !isSameAccount(shown->account, account)) co_return;
        if (fresh) {
            // An unchanged catalogue emits nothing, so the view is not disturbed by a sync the
            // user did not ask for.
            if (!catalogChanged(fresh.value(), *shown->snapshot)) co_return;
            auto merged = std::make_shared<const CatalogSnapshot>(mergeCatalogSnapshot(*shown->snapshot, fresh.value()));
            safeEmit(HomeLoaded{shown->account, std::move(merged), false, {}});
            co_return;
        }
        m_logger->logError(QStringLiteral("❌ Background fetch failed: ") + fresh.failure().message, kTag);
        safeEmit(shown->withRefreshing(false, HomeRefreshNotice{++m_noticeCounter, 0, false, true}));
    } catch (...) {
        if (!self) co_return;
        m_logger->logError(QStringLiteral("❌ Background fetch error: ") + errorText(std::current_exception()), kTag);
    }
}

QCoro::Task<void> HomeContentController::refreshContent() {
    QPointer self(this);
    const auto *loaded = loadedOf(m_state);
    if (!loaded) {
        co_await load();
        co_return;
    }
    // A refresh asked for while one is running is ignored, not queued.
    if (loaded->refreshing) co_return;
    // Also makes a background sync under way stale. Its result is emitted with refreshing false
    // and would end this refresh's busy state too early.
    const quint64 g = ++m_generation;
    const int n = ++m_noticeCounter;
    // Copied, because loaded points into m_state, which the safeEmit below assigns over. For the
    // same reason the state is looked up again after the wait.
    const IptvAccount account = loaded->account;
    const HomeRefreshNotice failedNotice{n, 0, false, true};
    safeEmit(loaded->withRefreshing(true));
    try {
        auto fresh = co_await limited(m_source->refreshCatalogue(account.credentials));
        if (!self || isLoadStale(g)) co_return;
        const auto *shown = loadedOf(m_state);
        if (!shown || !isSameAccount(shown->account, account)) co_return;
        if (fresh) {
            const bool changed = catalogChanged(fresh.value(), *shown->snapshot);
            // Measured against the catalogue still on show, before the merged one replaces it:
            // shown keys a, b and fresh keys b, c, d give 2.
            const int count = countCatalogChanges(fresh.value(), *shown->snapshot);
            HomeLoaded next = shown->withRefreshing(false, HomeRefreshNotice{n, count, changed, false});
            // Without a change the shown snapshot object is kept, so readers that compare list
            // objects have nothing to redo.
            if (changed) next.snapshot = std::make_shared<const CatalogSnapshot>(mergeCatalogSnapshot(*shown->snapshot, fresh.value()));
            safeEmit(std::move(next));
            co_return;
        }
        m_logger->logError(QStringLiteral("❌ Refresh failed: ") + fresh.failure().message, kTag);
        safeEmit(shown->withRefreshing(false, failedNotice));
    } catch (...) {
        if (!self) co_return;
        m_logger->logError(QStringLiteral("❌ Refresh error: ") + errorText(std::current_exception()), kTag);
        // Also ends the busy state: with refreshing left true, later calls would return at the
        // check near the top.
        if (const auto *shown = loadedOf(m_state); shown && !isLoadStale(g)) safeEmit(shown->withRefreshing(false, failedNotice));
    }
}

}  // namespace brevlin
