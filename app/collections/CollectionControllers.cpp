/*
 * Turns use case answers into the states that the screens read. In the three controllers here,
 * load() resolves the account and loadFor() fetches its entries, while safeEmit() is the one place
 * that replaces m_state and signals the change. Coroutines can outlive their controller or the
 * account they began with, so they check a QPointer and the account after waiting. For favourites
 * and watch later, toggle() flips the key and queues the backend call, and applyToggle() settles
 * the items or takes the flip back; m_pendingToggles links the two by item key and serial number.
 */
#include "app/collections/CollectionControllers.h"

#include <algorithm>

namespace brevlin {

namespace {

const QString kNoSource = QStringLiteral("No source selected");

// The sort is stable, so entries with the same updatedAt keep their order: times 10:00, 10:05,
// 10:05 become the two 10:05 entries as they stood, then 10:00.
void sortNewestUpdatedFirst(std::vector<ContinueWatchingEntry> &entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ContinueWatchingEntry &a, const ContinueWatchingEntry &b) { return a.updatedAt.isAfter(b.updatedAt); });
}

}  // namespace

// loadFailed is used alone as well as before ": " and a message. toggleFailed ends in a space
// because the stream id is appended directly.
template <>
struct StreamListControllerTexts<FavoriteTag> {
    static inline const QString tag = FavoritesController::kTag;
    static inline const QString loadFailed = QStringLiteral("Failed to load favorites");
    static inline const QString noAccount = QStringLiteral("Cannot toggle a favorite without a selected account");
    static inline const QString toggleFailed = QStringLiteral("Failed to toggle favorite ");
    static inline const QString event = QStringLiteral("favorite_toggle");
};

template <>
struct StreamListControllerTexts<WatchLaterTag> {
    static inline const QString tag = WatchLaterController::kTag;
    static inline const QString loadFailed = QStringLiteral("Failed to load watch later list");
    static inline const QString noAccount = QStringLiteral("Cannot toggle watch later without a selected account");
    static inline const QString toggleFailed = QStringLiteral("Failed to toggle watch later ");
    static inline const QString event = QStringLiteral("watch_later_toggle");
};

// Asks the keys and not the items, so the answer follows a toggle at once, before the backend has
// replied. The search is linear in the number of keys.
bool CollectionListController::contains(const QString &streamType, const QString &streamId) const {
    return keys().contains(collectionItemKey(streamTypeByName(streamType), streamId));
}

// ---- favourites and watch later ----------------------------------------------------------------

template <typename Tag>
StreamListController<Tag>::StreamListController(Services services, QObject *parent)
    : CollectionListController(parent), m_s(std::move(services)), m_throttle(kCollectionRefreshGate, m_s.clock) {}

template <typename Tag>
bool StreamListController<Tag>::isLoading() const {
    return std::holds_alternative<StreamListInitial<Tag>>(m_state) || std::holds_alternative<StreamListLoading<Tag>>(m_state);
}

template <typename Tag>
QString StreamListController<Tag>::errorMessage() const {
    const auto *error = std::get_if<StreamListError<Tag>>(&m_state);
    return error ? error->message : QString();
}

template <typename Tag>
QStringList StreamListController<Tag>::keys() const {
    const auto *loaded = std::get_if<Loaded>(&m_state);
    return loaded ? loaded->keys : QStringList();
}

// Sets the state before the signal, so a slot that reads back sees the new one. Pointers into
// m_state, such as `loaded` in the callers, dangle after this call; the callers therefore copy the
// list first and emit last.
template <typename Tag>
void StreamListController<Tag>::safeEmit(State next) {
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

// The task is dropped, not awaited; a QCoro coroutine runs on without it. With a last load 120 s
// ago nothing happens, with one 400 s ago a load starts.
template <typename Tag>
void StreamListController<Tag>::refreshIfStale() {
    if (m_throttle.shouldRun()) load();
}

// Emits last, so a slot that answers the initial state with refreshIfStale() finds the gate open.
// Pending toggles are not cancelled; their backend calls still run.
template <typename Tag>
void StreamListController<Tag>::reset() {
    m_s.account->reset();
    m_throttle.reset();
    safeEmit(StreamListInitial<Tag>{});
}

template <typename Tag>
QCoro::Task<void> StreamListController<Tag>::load() {
    // Marked at the start, so a refreshIfStale() that comes while this load is under way does not
    // start a second one.
    m_throttle.markRun();
    if (!isLoaded()) safeEmit(StreamListLoading<Tag>{});
    // The controller can be destroyed while the coroutine is suspended. The QPointer is null then,
    // and the coroutine must leave before it touches a member.
    QPointer<QObject> self(this);
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return;
    if (!accountId) {
        // Unlike a failed reload, a missing account replaces even a loaded list, since there is no
        // account left that the list could belong to. The open gate lets the next refreshIfStale()
        // try again.
        m_throttle.reset();
        safeEmit(StreamListError<Tag>{kNoSource});
        co_return;
    }
    co_await loadFor(*accountId);
}

// Shared by load() and by a toggle made without a loaded list. The account id is taken by value
// because it is needed again after the suspension.
template <typename Tag>
QCoro::Task<void> StreamListController<Tag>::loadFor(QString accountId) {
    using Texts = StreamListControllerTexts<Tag>;
    QPointer<QObject> self(this);
    auto params = std::make_optional(AccountIdParams{accountId});
    auto result = co_await m_s.load->call(std::move(params));
    // Stands before both branches: a late failure for account A must no more open the gate or show
    // an error over account B than A's entries may replace B's.
    if (!self || !m_s.account->isStill(accountId)) co_return;
    if (result) {
        safeEmit(Loaded::fromItems(std::move(result).value()));
        co_return;
    }
    const QString message = result.failure().message;
    m_s.logger->logError(Texts::loadFailed + QStringLiteral(": ") + message, Texts::tag);
    // Comes before the isLoaded() exit, so a list that stays on screen after a failed reload is
    // also retried at the next refreshIfStale().
    m_throttle.reset();
    if (isLoaded()) co_return;
    // An empty message would look like "no error" to readers of errorMessage(), hence the fixed
    // text.
    safeEmit(StreamListError<Tag>{message.isEmpty() ? Texts::loadFailed : message});
}

// Two quick toggles of an absent "movie:7" show the scheme: the first wants true and adds the key,
// the second finds it, wants false and removes it. The backend then gets true and false in that
// order.
template <typename Tag>
QCoro::Task<void> StreamListController<Tag>::toggle(QString streamId, StreamType streamType) {
    using Texts = StreamListControllerTexts<Tag>;
    QPointer<QObject> self(this);
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return;
    if (!accountId) {
        m_s.logger->logError(Texts::noAccount, Texts::tag);
        co_return;
    }
    const QString key = collectionItemKey(streamType, streamId);
    std::optional<bool> wanted;
    // Just the keys flip here; the items wait for the backend's answer. Without a loaded list
    // `wanted` stays empty, which applyToggle() takes as the sign to reload.
    if (const auto *loaded = std::get_if<Loaded>(&m_state)) {
        wanted = !loaded->hasKey(key);
        Loaded flipped = *loaded;
        if (*wanted) flipped.keys.push_back(key);
        else flipped.keys.removeAll(key);
        safeEmit(std::move(flipped));
    }
    // Must be read before the entry is overwritten below, or the link to the toggle still running
    // would be lost.
    SharedTask<Unit> previous;
    if (const auto it = m_pendingToggles.find(key); it != m_pendingToggles.end()) previous = it->second.task;
    // The serial is in place before the toggle starts, so even a toggle that ends without
    // suspending sees itself as the latest one.
    const quint64 serial = ++m_nextSerial;
    // From here on the earlier toggle of this key fails the serial check, so it neither reverts
    // the key nor erases this entry.
    m_pendingToggles[key] = PendingToggle{serial, {}};
    SharedTask<Unit> op(applyToggle(previous, *accountId, streamId, streamType, wanted, serial));
    // applyToggle() runs up to its first suspension inside the call above, and a newer toggle may
    // have replaced the entry meanwhile. Its task must not be overwritten with this one.
    if (const auto it = m_pendingToggles.find(key); it != m_pendingToggles.end() && it->second.serial == serial)
        it->second.task = op;
    co_await op.get();
    if (!self) co_return;
    // Only the latest toggle clears the entry. If serial 5 ends while 6 is queued, the entry
    // stays, so that a toggle with serial 7 still finds 6 to wait for.
    if (const auto it = m_pendingToggles.find(key); it != m_pendingToggles.end() && it->second.serial == serial)
        m_pendingToggles.erase(it);
}

template <typename Tag>
QCoro::Task<Unit> StreamListController<Tag>::applyToggle(SharedTask<Unit> previous, QString accountId, QString streamId,
                                                         StreamType streamType, std::optional<bool> wanted, quint64 serial) {
    using Texts = StreamListControllerTexts<Tag>;
    QPointer<QObject> self(this);
    // Waiting here keeps the calls of one key in order. Other keys have entries of their own and
    // do not wait for this one.
    if (previous.isValid()) co_await previous.get();
    if (!self || m_closed) co_return Unit{};
    auto params = std::make_optional(CollectionToggleParams{accountId, streamId, streamType, wanted});
    auto result = co_await m_s.toggle->call(std::move(params));
    if (!self || m_closed) co_return Unit{};
    const QString key = collectionItemKey(streamType, streamId);
    if (result) {
        const auto &outcome = result.value();
        // Reports the membership the backend answered, not the one wanted. It comes before the
        // account check, so a toggle counts even when the user has switched accounts since.
        if (m_s.analytics)
            m_s.analytics(Texts::event, Json{{"content_type", toStd(toName(streamType))}, {"enabled", outcome.isMember}});
        if (!wanted) {
            co_await loadFor(accountId);
            co_return Unit{};
        }
        // The state is read afresh, because a load, a reset or another toggle may have replaced it
        // during the call.
        const auto *loaded = std::get_if<Loaded>(&m_state);
        if (!loaded || !m_s.account->isStill(accountId)) co_return Unit{};
        Loaded updated = *loaded;
        // Removes the item for an add too: a load that ended in the meantime may have brought the
        // entry already, and the insert below would double it. The keys stay as they are, since
        // toggle() has set them.
        std::erase_if(updated.items, [&](const Entry &e) { return collectionItemKey(e.streamType, e.streamId) == key; });
        // An add shows in the items at once, unless a later toggle has taken the key out again.
        if (outcome.isMember && outcome.entry && updated.hasKey(key)) updated.items.insert(updated.items.begin(), *outcome.entry);
        safeEmit(std::move(updated));
        co_return Unit{};
    }
    m_s.logger->logError(Texts::toggleFailed + streamId + QStringLiteral(": ") + result.failure().message, Texts::tag);
    const auto *loaded = std::get_if<Loaded>(&m_state);
    const auto pending = m_pendingToggles.find(key);
    // If adding fails as serial 5 while removal 6 waits, 6 has already taken the key out, so 5
    // leaves the keys alone. The entry is still in the map here, because toggle() erases it after
    // this coroutine has ended.
    const bool latest = pending != m_pendingToggles.end() && pending->second.serial == serial;
    if (!wanted || !loaded || !m_s.account->isStill(accountId) || !latest) co_return Unit{};
    // Starts from the present list, not from a copy made before the flip, so changes to other
    // items survive. The hasKey() test keeps the key from appearing twice; a restored key goes to
    // the end.
    Loaded reverted = *loaded;
    if (*wanted) reverted.keys.removeAll(key);
    else if (!reverted.hasKey(key)) reverted.keys.push_back(key);
    safeEmit(std::move(reverted));
    co_return Unit{};
}

// The member definitions are visible in this source file alone, so a new tag needs its own texts
// and a line here, or it will not link.
template class StreamListController<FavoriteTag>;
template class StreamListController<WatchLaterTag>;

// ---- continue watching -------------------------------------------------------------------------

ContinueWatchingController::ContinueWatchingController(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)), m_throttle(kCollectionRefreshGate, m_s.clock) {}

bool ContinueWatchingController::isLoading() const {
    return std::holds_alternative<ContinueWatchingInitial>(m_state) || std::holds_alternative<ContinueWatchingLoading>(m_state);
}

QString ContinueWatchingController::errorMessage() const {
    const auto *error = std::get_if<ContinueWatchingError>(&m_state);
    return error ? error->message : QString();
}

void ContinueWatchingController::safeEmit(ContinueWatchingState next) {
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

void ContinueWatchingController::refreshIfStale() {
    if (m_throttle.shouldRun()) load();
}

void ContinueWatchingController::reset() {
    m_s.account->reset();
    m_throttle.reset();
    safeEmit(ContinueWatchingInitial{});
}

// Takes the same steps as StreamListController::load(). removeProgress() awaits it and then reads
// the state to learn whether it worked.
QCoro::Task<void> ContinueWatchingController::load() {
    m_throttle.markRun();
    if (!isLoaded()) safeEmit(ContinueWatchingLoading{});
    QPointer<QObject> self(this);
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return;
    if (!accountId) {
        m_throttle.reset();
        safeEmit(ContinueWatchingError{kNoSource});
        co_return;
    }
    co_await loadFor(*accountId);
}

QCoro::Task<void> ContinueWatchingController::loadFor(QString accountId) {
    const QString loadFailed = QStringLiteral("Failed to load continue watching");
    QPointer<QObject> self(this);
    auto params = std::make_optional(AccountIdParams{accountId});
    auto result = co_await m_s.load->call(std::move(params));
    if (!self || !m_s.account->isStill(accountId)) co_return;
    if (result) {
        auto entries = std::move(result).value();
        // Sorted here whatever order the store gave, so loads and saveProgress() leave the list in
        // the same order.
        sortNewestUpdatedFirst(entries);
        safeEmit(ContinueWatchingLoaded{std::move(entries)});
        co_return;
    }
    const QString message = result.failure().message;
    m_s.logger->logError(loadFailed + QStringLiteral(": ") + message, kTag);
    m_throttle.reset();
    if (isLoaded()) co_return;
    safeEmit(ContinueWatchingError{message.isEmpty() ? loadFailed : message});
}

// The list changes after the store has answered, with the entry it returned, so a failed save
// leaves the list as it was and is just logged.
QCoro::Task<void> ContinueWatchingController::saveProgress(QString streamId, StreamType streamType, int64_t duration,
                                                           std::optional<QString> seriesId,
                                                           std::optional<int64_t> totalDuration) {
    QPointer<QObject> self(this);
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return;
    if (!accountId) {
        m_s.logger->logError(QStringLiteral("Cannot save progress without a selected account"), kTag);
        co_return;
    }
    auto params = std::make_optional(ProgressSaveParams{*accountId, streamId, streamType, seriesId, duration, totalDuration});
    auto result = co_await m_s.save->call(std::move(params));
    if (!self) co_return;
    if (!result) {
        m_s.logger->logError(QStringLiteral("Failed to save progress for ") + streamId + QStringLiteral(": ") +
                                 result.failure().message,
                             kTag);
        co_return;
    }
    // The progress is stored for the old account by now; merely the list on screen, which belongs
    // to another one, is left alone.
    if (!m_s.account->isStill(*accountId)) co_return;
    const ContinueWatchingEntry &saved = result.value();
    auto entries = continueWatchingEntries(m_state);
    // Id and type together identify an entry, so movie 7 and an episode 7 do not displace each
    // other. Saving the same item again swaps its entry and moves it by its new time.
    std::erase_if(entries, [&](const ContinueWatchingEntry &e) {
        return e.streamId == saved.streamId && e.streamType == saved.streamType;
    });
    entries.push_back(saved);
    sortNewestUpdatedFirst(entries);
    safeEmit(ContinueWatchingLoaded{std::move(entries)});
}

// Translates the title into the stream ids of its entries and deletes them in one call. For a
// series with saved episodes 401 and 402, that call carries both ids.
QCoro::Task<ProgressRemoval> ContinueWatchingController::removeProgress(QString id, StreamType streamType) {
    QPointer<QObject> self(this);
    if (!isLoaded()) {
        // Nothing on screen says what the title's history holds: read it before clearing.
        co_await load();
        if (!self) co_return ProgressRemoval{};
        // The load failed or found no account, so its message, such as "No source selected",
        // becomes the outcome.
        if (!isLoaded()) co_return ProgressRemoval{0, errorMessage()};
    }
    QStringList ids;
    for (const auto &e : continueWatchingEntries(m_state))
        if (progressEntryMatches(e, id, streamType) && !ids.contains(e.streamId)) ids.push_back(e.streamId);
    // Nothing matches: the result is 0 without an error, and no backend call is made.
    if (ids.isEmpty()) co_return ProgressRemoval{};
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return ProgressRemoval{};
    if (!accountId) {
        const QString line = QStringLiteral("Cannot remove progress without a selected account");
        m_s.logger->logError(line, kTag);
        co_return ProgressRemoval{0, line};
    }
    auto params = std::make_optional(ProgressDeleteParams{*accountId, ids, streamType});
    const auto result = co_await m_s.remove->call(std::move(params));
    if (!self) co_return ProgressRemoval{};
    if (!result) {
        m_s.logger->logError(QStringLiteral("Failed to remove progress: ") + result.failure().message, kTag);
        co_return ProgressRemoval{0, result.failure().message};
    }
    if (!m_s.account->isStill(*accountId)) co_return ProgressRemoval{};
    // Counted on the list as it is now, since it may have changed during the delete. With 5
    // entries, 2 of them matching, 3 remain and 2 are reported.
    const auto before = continueWatchingEntries(m_state).size();
    auto remaining = removeProgressEntries(continueWatchingEntries(m_state), ids, streamType);
    const int removed = int(before - remaining.size());
    safeEmit(ContinueWatchingLoaded{std::move(remaining)});
    co_return ProgressRemoval{removed, std::nullopt};
}

void ContinueWatchingController::clearHistory(const QString &id, const QString &streamType) {
    // The values are parameters, not captures: the lambda object is gone after this statement,
    // while parameters live in the coroutine's frame. The QPointer is tested again before the
    // signal, as the controller may have been destroyed during the wait.
    [](QPointer<ContinueWatchingController> self, QString id, StreamType type) -> QCoro::Task<void> {
        const ProgressRemoval outcome = co_await self->removeProgress(id, type);
        if (self) emit self->progressRemoved(id, outcome.removed, outcome.error.value_or(QString()));
    }(this, id, streamTypeByName(streamType));
}

// 1800 of 7200 seconds gives 0.25, and 7300 of 7200 is held at 1. A length of zero or less counts
// as no length, which also keeps it out of the division.
double ContinueWatchingController::progressOf(const QString &streamType, const QString &streamId) const {
    const auto *entry = progressEntryOf(m_state, streamTypeByName(streamType), streamId);
    if (!entry || !entry->totalDuration || *entry->totalDuration <= 0) return -1;
    return std::clamp(double(entry->duration) / double(*entry->totalDuration), 0.0, 1.0);
}

// Needs no total length, so an item can have a resume position while progressOf() answers -1. A
// position saved at 0 looks the same as no entry.
qint64 ContinueWatchingController::resumeSecondsOf(const QString &streamType, const QString &streamId) const {
    const auto *entry = progressEntryOf(m_state, streamTypeByName(streamType), streamId);
    return entry ? entry->duration : 0;
}

}  // namespace brevlin
