/*
 * Guest operations run here as small callbacks over one shared envelope, whose lists hold plain
 * JSON objects. A public method wraps its work in guarded or guardedVoid together with a failure
 * message, and the work asks the store for one read or one update. Inside that callback the JSON
 * is searched and edited directly, and typed entries are built from it or turned back into it. A
 * callback reports a missing or undecodable record by throwing, which the guard turns into the
 * failed Result. The records of the other four lists belong to an account through its id, so
 * removing an account has to visit them all.
 */
#include "app/boxstore/storage/GuestDataService.h"

#include "app/boxstore/storage/GuestRecords.h"

#include <algorithm>

namespace brevlin {

namespace {

using Records = GuestEnvelope::Records;

// Turns a failed Result into an exception, because the store callbacks return plain values and
// have no other way to report a bad record. The guard around the operation catches it, so one
// undecodable account makes the whole load or selection fail instead of being skipped.
IptvAccount accountFrom(const Json &object) {
    auto account = IptvAccount::fromRowJson(object);
    if (account.isFailure()) throw GuestRecordError(account.failure().message.toStdString());
    return std::move(account).value();
}

// Goes through AccountRow so that what is written has the same row form that accountFrom reads
// back.
Json accountObject(const IptvAccount &account) { return AccountRow::fromAccount(account).toJson(); }

// Filters on the raw JSON first and builds only the matches, so a malformed record of another
// account is never decoded and cannot fail this load. A throw from build abandons the whole
// result. The output keeps the stored order, and no match gives an empty vector.
template <typename Entry, typename Build, typename Match>
std::vector<Entry> collect(const Records &records, Match match, Build build) {
    std::vector<Entry> out;
    for (const auto &o : records)
        if (match(o)) out.push_back(build(o));
    return out;
}

// Sorts by descending time. The comparison is strict, as the sort requires, so equal times count
// as ties, and the stable sort leaves ties in stored order: stored times 10, 30, 30 come out as
// the second, third and first entry.
template <typename Entry, typename TimeOf>
void newestFirst(std::vector<Entry> &entries, TimeOf timeOf) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry &a, const Entry &b) { return timeOf(a).isAfter(timeOf(b)); });
}

// remove_if only moves the kept records to the front; the erase then cuts off the leftover tail.
// The kept records stay in their order, and nothing changes when no record matches.
template <typename Pred>
void eraseIf(Records &records, Pred pred) {
    records.erase(std::remove_if(records.begin(), records.end(), pred), records.end());
}

}  // namespace

// isSignedIn may be an empty function: both places that call it test it first, and an empty one
// counts as not signed in. The store and the logger are dereferenced without a test, so they must
// not be null.
GuestDataService::GuestDataService(std::shared_ptr<GuestStore> store, std::shared_ptr<const AppLogger> logger,
                                   std::function<bool()> isSignedIn)
    : m_store(std::move(store)), m_logger(std::move(logger)), m_isSignedIn(std::move(isSignedIn)) {}

// The operations passed here capture a bare this, so the service must stay alive until the
// returned task has finished. The template can be defined in this source file because it is
// private and used only here.
template <typename T>
QCoro::Task<Result<T>> GuestDataService::guarded(QString message, std::function<QCoro::Task<T>()> operation) {
    return guardResult<T>(std::move(operation), std::move(message), *m_logger, kTag);
}

QCoro::Task<Result<Unit>> GuestDataService::guardedVoid(QString message, std::function<QCoro::Task<void>()> operation) {
    return guardVoidResult(*m_logger, kTag, std::move(message), std::move(operation));
}

// ---- session --------------------------------------------------------------------------------

QCoro::Task<Result<bool>> GuestDataService::isSessionActive() {
    // A coroutine, unlike its neighbours, so that it can answer before any storage task is
    // created. The sign-in state is looked at once, before the read, and not again when the read
    // finishes.
    if (m_isSignedIn && m_isSignedIn()) co_return Result<bool>::success(false);
    co_return co_await guarded<bool>(QStringLiteral("Failed to read guest session"), [this] {
        return m_store->read<bool>([](const GuestEnvelope &e) { return e.active; });
    });
}

// Sets only the flag. The lists are left as they are, so accounts and records kept from an earlier
// guest session show up again. Sign-in is not checked here; while a user is signed in, the stored
// flag simply has no effect on isSessionActive.
QCoro::Task<Result<Unit>> GuestDataService::startSession() {
    return guardedVoid(QStringLiteral("Failed to start guest session"),
                       [this] { return m_store->update<void>([](GuestEnvelope &e) { e.active = true; }); });
}

// Ending a session keeps the guest's data, so that it can still be migrated or picked up by a
// later startSession. Removing it takes a separate call to discardGuestData.
QCoro::Task<Result<Unit>> GuestDataService::endSession() {
    return guardedVoid(QStringLiteral("Failed to end guest session"),
                       [this] { return m_store->update<void>([](GuestEnvelope &e) { e.active = false; }); });
}

QCoro::Task<Result<Unit>> GuestDataService::discardGuestData() {
    return guardedVoid(QStringLiteral("Failed to discard guest data"), [this] {
        // All the lists are emptied inside one update, so no other operation can run between them
        // and see accounts gone but their favourites still there. A list added to the envelope has
        // to be cleared here too, and also in removeAccountAndRecords if its records belong to an
        // account.
        return m_store->update<void>([](GuestEnvelope &e) {
            e.accounts.clear();
            e.favorites.clear();
            e.watchLater.clear();
            e.continueWatching.clear();
            e.categoryVisibility.clear();
        });
    });
}

QCoro::Task<Result<bool>> GuestDataService::hasGuestData() {
    return guarded<bool>(QStringLiteral("Failed to inspect guest data"), [this] {
        // Accounts alone decide the answer: an envelope with two favourites and no account gives
        // false. The session flag plays no part either.
        return m_store->read<bool>([](const GuestEnvelope &e) { return !e.accounts.empty(); });
    });
}

std::optional<bool> GuestDataService::isGuestModeActive() const {
    if (m_isSignedIn && m_isSignedIn()) return false;
    // The empty optional means "not known yet" and is different from false; a caller that treats
    // both alike would take a running guest session for none until the envelope has been read.
    const auto &cached = m_store->cachedEnvelope();
    if (!cached) return std::nullopt;
    return cached->active;
}

// ---- accounts -------------------------------------------------------------------------------

QCoro::Task<Result<std::vector<IptvAccount>>> GuestDataService::loadAccounts() {
    using Out = std::vector<IptvAccount>;
    return guarded<Out>(QStringLiteral("Failed to load guest accounts"), [this] {
        return m_store->read<Out>([](const GuestEnvelope &e) {
            // The match accepts everything, so every stored account must decode for the load to
            // succeed.
            auto accounts = collect<IptvAccount>(e.accounts, [](const Json &) { return true; }, accountFrom);
            newestFirst(accounts, [](const IptvAccount &a) { return a.createdAt; });
            return accounts;
        });
    });
}

QCoro::Task<Result<IptvAccount>> GuestDataService::saveAccount(IptvAccount account) {
    // This method is not a coroutine, so its parameter is gone once it returns the task. Both
    // lambdas therefore copy the account; a capture by reference could dangle when the store runs
    // the update. The other operations copy their arguments for the same reason.
    return guarded<IptvAccount>(QStringLiteral("Failed to save guest account"), [this, account] {
        return m_store->update<IptvAccount>([account](GuestEnvelope &e) {
            // Erasing before appending keeps one record per id, even if the list held several. A
            // record without an id compares unequal to any id and stays. The new object replaces
            // the old one whole; no field is merged.
            eraseIf(e.accounts, [&](const Json &o) { return jsonOptString(o, "id") == account.id; });
            e.accounts.push_back(accountObject(account));
            return account;
        });
    });
}

QCoro::Task<Result<IptvAccount>> GuestDataService::selectAccount(QString accountId) {
    return guarded<IptvAccount>(QStringLiteral("Failed to select guest account"), [this, accountId] {
        return m_store->update<IptvAccount>([this, accountId](GuestEnvelope &e) {
            auto it = std::find_if(e.accounts.begin(), e.accounts.end(),
                                   [&](const Json &o) { return jsonOptString(o, "id") == accountId; });
            // Thrown before anything in the envelope has been changed, so an unknown id leaves the
            // accounts as they were and reaches the caller as the operation's failure.
            if (it == e.accounts.end()) throw GuestRecordError("Guest account not found");
            // Decodes the record, stamps it and writes it back whole, in the same position.
            // Decoding comes before the assignment, so a malformed record throws while the stored
            // one is still intact.
            IptvAccount selected = accountFrom(*it).withLastUsedAt(m_store->now());
            *it = accountObject(selected);
            return selected;
        });
    });
}

// Shared by deleteAccount and clearMigratedSource, which differ only in the failure message. An
// unknown id is no error: nothing matches in the account list, yet leftover records under that id
// are still removed.
QCoro::Task<Result<Unit>> GuestDataService::removeAccountAndRecords(QString accountId, QString message) {
    return guardedVoid(std::move(message), [this, accountId] {
        return m_store->update<void>([accountId](GuestEnvelope &e) {
            eraseIf(e.accounts, [&](const Json &o) { return jsonOptString(o, "id") == accountId; });
            // The account and its records go in the same update, so no later operation finds
            // records whose account has just been removed. The pointers refer to lists inside the
            // envelope being updated and are used only during this callback.
            for (Records *list : {&e.favorites, &e.watchLater, &e.continueWatching, &e.categoryVisibility})
                eraseIf(*list, [&](const Json &o) { return guest::matchesAccount(o, accountId); });
        });
    });
}

QCoro::Task<Result<Unit>> GuestDataService::deleteAccount(QString accountId) {
    return removeAccountAndRecords(std::move(accountId), QStringLiteral("Failed to delete guest account"));
}

QCoro::Task<Result<Unit>> GuestDataService::clearMigratedSource(QString accountId) {
    return removeAccountAndRecords(std::move(accountId), QStringLiteral("Failed to clear migrated guest source"));
}

// Compares only its arguments and touches no stored data. All three fields must be equal; if
// several accounts qualify, the earliest in the vector is returned, as a copy.
std::optional<IptvAccount> GuestDataService::findMatchingGuestRecord(const IptvAccount &guestAccount,
                                                                     const std::vector<IptvAccount> &accounts) {
    const auto &g = guestAccount.credentials;
    for (const auto &a : accounts)
        if (a.credentials.serverUrl == g.serverUrl && a.credentials.username == g.username &&
            a.credentials.sourceType == g.sourceType)
            return a;
    return std::nullopt;
}

// ---- category visibility --------------------------------------------------------------------

QCoro::Task<Result<CategoryVisibilityEntry>> GuestDataService::saveCategoryVisibility(QString accountId,
                                                                                      QString categoryId,
                                                                                      StreamType contentType,
                                                                                      bool visible) {
    return guarded<CategoryVisibilityEntry>(
        QStringLiteral("Failed to save guest category preference"), [=, this] {
            // Updates or inserts: one record is kept for each combination of account, content type
            // and category. Hiding a category and showing it again rewrites the same record with
            // isVisible false and then true, at the same place in the list.
            return m_store->update<CategoryVisibilityEntry>([=, this](GuestEnvelope &e) {
                auto &list = e.categoryVisibility;
                auto it = std::find_if(list.begin(), list.end(), [&](const Json &o) {
                    return guest::matchesCategory(o, accountId, contentType, categoryId);
                });
                const bool found = it != list.end();
                // A matching record may lack an id. It is then still replaced in place, but under
                // a fresh id, so the returned entry always carries one.
                std::optional<QString> foundId = found ? jsonOptString(*it, "id") : std::nullopt;
                CategoryVisibilityEntry entry{.id = foundId ? *foundId : m_store->newGuestId(),
                                              .userId = {},
                                              .accountId = accountId,
                                              .contentType = contentType,
                                              .categoryId = categoryId,
                                              .isVisible = visible};
                if (found)
                    *it = guest::toJson(entry);
                else
                    list.push_back(guest::toJson(entry));
                return entry;
            });
        });
}

QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> GuestDataService::loadCategoryVisibility(QString accountId) {
    using Out = std::vector<CategoryVisibilityEntry>;
    // Unlike accounts and progress, these entries are not sorted; they come back in stored order.
    return guarded<Out>(QStringLiteral("Failed to load guest category preferences"), [this, accountId] {
        return m_store->read<Out>([accountId](const GuestEnvelope &e) {
            return collect<CategoryVisibilityEntry>(
                e.categoryVisibility, [&](const Json &o) { return guest::matchesAccount(o, accountId); },
                guest::categoryVisibilityFrom);
        });
    });
}

// ---- continue watching ----------------------------------------------------------------------

QCoro::Task<Result<ContinueWatchingEntry>> GuestDataService::saveProgress(QString accountId, int64_t duration,
                                                                          std::optional<QString> seriesId,
                                                                          QString streamId, StreamType streamType,
                                                                          std::optional<int64_t> totalDuration) {
    return guarded<ContinueWatchingEntry>(QStringLiteral("Failed to save guest progress"), [=, this] {
        return m_store->update<ContinueWatchingEntry>([=, this](GuestEnvelope &e) {
            auto &list = e.continueWatching;
            // The stream type is part of the match, so the same stream id under two types has two
            // separate progress records.
            auto it = std::find_if(list.begin(), list.end(), [&](const Json &o) {
                return guest::matchesStream(o, accountId, streamId, streamType);
            });
            std::optional<ContinueWatchingEntry> found;
            // The old record is decoded in full before it is replaced, because its id, creation
            // time and total are carried over. If it cannot be decoded, the save fails and the
            // record stays as it was.
            if (it != list.end()) found = guest::continueWatchingFrom(*it);
            // The clock is read once, so a new record has exactly equal creation and update times.
            const DateTime now = m_store->now();
            // An existing record keeps its id and creation time, while the position and update
            // time are replaced. A missing total falls back to the stored one: saving duration 120
            // with total 5400, then duration 300 without a total, leaves 300 and 5400. The series
            // id has no such fallback, so passing none clears it.
            ContinueWatchingEntry entry{.id = found ? found->id : m_store->newGuestId(),
                                        .userId = {},
                                        .accountId = accountId,
                                        .streamId = streamId,
                                        .streamType = streamType,
                                        .seriesId = seriesId,
                                        .duration = duration,
                                        .totalDuration = totalDuration ? totalDuration
                                                                       : (found ? found->totalDuration : std::nullopt),
                                        .createdAt = found ? found->createdAt : now,
                                        .updatedAt = now};
            if (found)
                *it = guest::toJson(entry);
            else
                list.push_back(guest::toJson(entry));
            return entry;
        });
    });
}

QCoro::Task<Result<std::vector<ContinueWatchingEntry>>> GuestDataService::loadProgress(QString accountId) {
    using Out = std::vector<ContinueWatchingEntry>;
    return guarded<Out>(QStringLiteral("Failed to load guest progress"), [this, accountId] {
        return m_store->read<Out>([accountId](const GuestEnvelope &e) {
            auto entries = collect<ContinueWatchingEntry>(
                e.continueWatching, [&](const Json &o) { return guest::matchesAccount(o, accountId); },
                guest::continueWatchingFrom);
            // Sorted by update time, so saving progress again moves a stream to the front although
            // its place in the stored list does not change.
            newestFirst(entries, [](const ContinueWatchingEntry &c) { return c.updatedAt; });
            return entries;
        });
    });
}

QCoro::Task<Result<Unit>> GuestDataService::deleteProgress(QString accountId, std::vector<QString> streamIds,
                                                           StreamType streamType) {
    return guardedVoid(QStringLiteral("Failed to delete guest progress"), [=, this] {
        return m_store->update<void>([=](GuestEnvelope &e) {
            // A record goes only if account, stream id and stream type all match. The test that id
            // is present must come before the search that dereferences it. Records without a
            // stream id or type stay, and an empty streamIds removes nothing.
            eraseIf(e.continueWatching, [&](const Json &o) {
                const auto id = jsonOptString(o, "stream_id");
                return guest::matchesAccount(o, accountId) && id &&
                       std::find(streamIds.begin(), streamIds.end(), *id) != streamIds.end() &&
                       jsonOptString(o, "stream_type") == toName(streamType);
            });
        });
    });
}

// ---- watch later and favourites: one operation set over two lists ----------------------------

template <typename Tag>
QCoro::Task<Result<StreamCollectionEntry<Tag>>> GuestDataService::saveToList(Records GuestEnvelope::*list,
                                                                             QString message, QString accountId,
                                                                             QString streamId, StreamType streamType) {
    using Entry = StreamCollectionEntry<Tag>;
    // The capture copies only what the lambda uses, and message is not used inside, so moving it
    // in the same call is harmless. The list travels as a pointer to member and is applied to
    // whichever envelope the store hands to the callback.
    return guarded<Entry>(std::move(message), [=, this] {
        return m_store->update<Entry>([=, this](GuestEnvelope &e) {
            auto &records = e.*list;
            auto it = std::find_if(records.begin(), records.end(), [&](const Json &o) {
                return guest::matchesStream(o, accountId, streamId, streamType);
            });
            // Saving twice is harmless: the stored entry is returned with its first id and
            // creation time, and no duplicate is added. A second save therefore does not move the
            // stream to the top of loadList.
            if (it != records.end()) return guest::streamEntryFrom<Tag>(*it);
            Entry entry{.id = m_store->newGuestId(),
                        .userId = {},
                        .accountId = accountId,
                        .streamId = streamId,
                        .streamType = streamType,
                        .createdAt = m_store->now()};
            records.push_back(guest::toJson(entry));
            return entry;
        });
    });
}

QCoro::Task<Result<bool>> GuestDataService::listContains(Records GuestEnvelope::*list, QString message,
                                                         QString accountId, QString streamId,
                                                         std::optional<StreamType> streamType) {
    return guarded<bool>(std::move(message), [=, this] {
        return m_store->read<bool>([=](const GuestEnvelope &e) {
            const auto &records = e.*list;
            // Tests the raw objects without building entries, so a match needs no complete record.
            // An empty list gives false.
            return std::any_of(records.begin(), records.end(), [&](const Json &o) {
                return guest::matchesStream(o, accountId, streamId, streamType);
            });
        });
    });
}

// Tag selects the entry type and must agree with the list passed in: WatchLaterTag goes with
// watchLater and FavoriteTag with favorites. The compiler cannot check this, since all the lists
// have the same record type.
template <typename Tag>
QCoro::Task<Result<std::vector<StreamCollectionEntry<Tag>>>> GuestDataService::loadList(Records GuestEnvelope::*list,
                                                                                        QString message,
                                                                                        QString accountId) {
    using Out = std::vector<StreamCollectionEntry<Tag>>;
    return guarded<Out>(std::move(message), [=, this] {
        return m_store->read<Out>([=](const GuestEnvelope &e) {
            auto entries = collect<StreamCollectionEntry<Tag>>(
                e.*list, [&](const Json &o) { return guest::matchesAccount(o, accountId); },
                guest::streamEntryFrom<Tag>);
            // Creation time is the only time these entries have, so the order is that of the first
            // save.
            newestFirst(entries, [](const StreamCollectionEntry<Tag> &x) { return x.createdAt; });
            return entries;
        });
    });
}

QCoro::Task<Result<Unit>> GuestDataService::removeFromList(Records GuestEnvelope::*list, QString message,
                                                           QString accountId, QString streamId,
                                                           std::optional<StreamType> streamType) {
    return guardedVoid(std::move(message), [=, this] {
        return m_store->update<void>([=](GuestEnvelope &e) {
            // Removes every match, so without a stream type one call can take out several records,
            // such as the same id saved under two types. Finding none is not an error.
            eraseIf(e.*list, [&](const Json &o) { return guest::matchesStream(o, accountId, streamId, streamType); });
        });
    });
}

// The watch-later and favourites methods only choose the list, the tag where entries are returned,
// and the failure message. A change to matching or saving belongs in the shared helpers, where it
// affects both collections.
QCoro::Task<Result<WatchLaterEntry>> GuestDataService::saveWatchLater(QString accountId, QString streamId,
                                                                      StreamType streamType) {
    return saveToList<WatchLaterTag>(&GuestEnvelope::watchLater, QStringLiteral("Failed to save guest watch later"),
                                     std::move(accountId), std::move(streamId), streamType);
}
QCoro::Task<Result<bool>> GuestDataService::isInWatchLater(QString accountId, QString streamId,
                                                           std::optional<StreamType> streamType) {
    return listContains(&GuestEnvelope::watchLater, QStringLiteral("Failed to inspect guest watch later"),
                        std::move(accountId), std::move(streamId), streamType);
}
QCoro::Task<Result<std::vector<WatchLaterEntry>>> GuestDataService::loadWatchLater(QString accountId) {
    return loadList<WatchLaterTag>(&GuestEnvelope::watchLater, QStringLiteral("Failed to load guest watch later"),
                                   std::move(accountId));
}
QCoro::Task<Result<Unit>> GuestDataService::removeWatchLater(QString accountId, QString streamId,
                                                             std::optional<StreamType> streamType) {
    return removeFromList(&GuestEnvelope::watchLater, QStringLiteral("Failed to remove guest watch later"),
                          std::move(accountId), std::move(streamId), streamType);
}

// Favourites and watch later are independent lists: saving or removing a stream here leaves its
// watch-later record alone.
QCoro::Task<Result<FavoriteEntry>> GuestDataService::saveFavorite(QString accountId, QString streamId,
                                                                  StreamType streamType) {
    return saveToList<FavoriteTag>(&GuestEnvelope::favorites, QStringLiteral("Failed to save guest favorite"),
                                   std::move(accountId), std::move(streamId), streamType);
}
QCoro::Task<Result<bool>> GuestDataService::isFavorite(QString accountId, QString streamId,
                                                       std::optional<StreamType> streamType) {
    return listContains(&GuestEnvelope::favorites, QStringLiteral("Failed to inspect guest favorite"),
                        std::move(accountId), std::move(streamId), streamType);
}
QCoro::Task<Result<std::vector<FavoriteEntry>>> GuestDataService::loadFavorites(QString accountId) {
    return loadList<FavoriteTag>(&GuestEnvelope::favorites, QStringLiteral("Failed to load guest favorites"),
                                 std::move(accountId));
}
QCoro::Task<Result<Unit>> GuestDataService::removeFavorite(QString accountId, QString streamId,
                                                           std::optional<StreamType> streamType) {
    return removeFromList(&GuestEnvelope::favorites, QStringLiteral("Failed to remove guest favorite"),
                          std::move(accountId), std::move(streamId), streamType);
}

}  // namespace brevlin
