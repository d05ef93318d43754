/*
 * Copies a guest's sources and their collections into the signed-in user's cloud accounts, then
 * clears each source that made it across. The service reads from the guest store, finds or creates
 * the matching cloud account and writes the entries through CloudCollections, whose backend form
 * turns them into table queries. A source is cleared only after its collections have been written,
 * so an interrupted or failed move can be repeated: entries already there are skipped or written
 * again under the same key. One failed source does not stop the next.
 */
#include "app/identity/auth/GuestMigration.h"

#include "app/library/accounts/AccountUseCases.h"

namespace brevlin {

namespace {
template <typename T>
Result<T> fromBackend(const BackendResult<T> &r) {
    if (r.isSuccess()) return Result<T>::success(r.value());
    return Result<T>::failure(Failure{r.failure().describe()});
}

// Builds the rows and queries for the four tables. The client is fetched through a callback for
// each operation instead of being held, so the callback decides which client is current, and a
// null client becomes a "No backend" failure.
class BackendCloudCollections final : public CloudCollections {
public:
    explicit BackendCloudCollections(std::function<std::shared_ptr<BackendClient>()> client) : m_client(std::move(client)) {}

    QCoro::Task<Result<bool>> containsFavorite(QString accountId, QString streamId, StreamType type) override {
        return contains(QStringLiteral("favorites"), accountId, streamId, type);
    }
    QCoro::Task<Result<Unit>> addFavorite(QString accountId, QString streamId, StreamType type) override {
        return add(QStringLiteral("favorites"), accountId, streamId, type);
    }
    QCoro::Task<Result<bool>> containsWatchLater(QString accountId, QString streamId, StreamType type) override {
        return contains(QStringLiteral("watch_later"), accountId, streamId, type);
    }
    QCoro::Task<Result<Unit>> addWatchLater(QString accountId, QString streamId, StreamType type) override {
        return add(QStringLiteral("watch_later"), accountId, streamId, type);
    }
    // Each optional field is written as an explicit JSON null when absent, so the row always has
    // the same columns.
    QCoro::Task<Result<Unit>> saveProgress(QString accountId, ContinueWatchingEntry e) override {
        Json row = owned(accountId);
        row["stream_id"] = e.streamId.toStdString();
        row["stream_type"] = toName(e.streamType).toStdString();
        row["series_id"] = e.seriesId ? Json(e.seriesId->toStdString()) : Json(nullptr);
        row["duration"] = e.duration;
        row["total_duration"] = e.totalDuration ? Json(*e.totalDuration) : Json(nullptr);
        row["updated_at"] = e.updatedAt.toIso().toStdString();
        // The conflict key is one row per user, account, stream type and stream id, so saving the
        // same stream again updates its row. The type belongs to the key because a movie and a
        // channel can share an id.
        return upsert(QStringLiteral("continue_watching"), std::move(row),
                      QStringLiteral("user_id,account_id,stream_type,stream_id"));
    }
    QCoro::Task<Result<Unit>> saveCategoryVisibility(QString accountId, CategoryVisibilityEntry e) override {
        Json row = owned(accountId);
        row["content_type"] = toName(e.contentType).toStdString();
        row["category_id"] = e.categoryId.toStdString();
        row["is_visible"] = e.isVisible;
        return upsert(QStringLiteral("category_visibility"), std::move(row),
                      QStringLiteral("user_id,account_id,content_type,category_id"));
    }

private:
    // Starts each written row with its owner. Without a client the user id stays empty, but upsert
    // then fails before the row is sent.
    Json owned(const QString &accountId) const {
        const auto client = m_client();
        const auto user = client ? client->currentUser() : std::nullopt;
        Json row = Json::object();
        row["user_id"] = user ? user->id.toStdString() : std::string();
        row["account_id"] = accountId.toStdString();
        return row;
    }
    // Parameters are taken by value because the public methods are plain functions that return
    // this task: their own arguments are gone once they return, and the coroutine needs copies
    // that outlive its suspensions.
    QCoro::Task<Result<bool>> contains(QString table, QString accountId, QString streamId, StreamType type) {
        auto client = m_client();
        if (!client) co_return resultFailure(QStringLiteral("No backend"));
        // One id is enough to prove that the entry exists, hence the single column and the limit
        // of 1.
        TableQuery q = TableQuery::from(table)
                           .select(QStringLiteral("id"))
                           .eq(QStringLiteral("account_id"), accountId)
                           .eq(QStringLiteral("stream_id"), streamId)
                           .eq(QStringLiteral("stream_type"), toName(type))
                           .limit(1);
        const auto r = co_await client->query(std::move(q));
        if (!r.isSuccess()) co_return resultFailure(r.failure().describe());
        co_return resultSuccess(r.value().is_array() && !r.value().empty());
    }
    // Written as an upsert and not an insert, so an entry that appeared after the contains check
    // does not make the move fail on a duplicate key.
    QCoro::Task<Result<Unit>> add(QString table, QString accountId, QString streamId, StreamType type) {
        Json row = owned(accountId);
        row["stream_id"] = streamId.toStdString();
        row["stream_type"] = toName(type).toStdString();
        return upsert(std::move(table), std::move(row), QStringLiteral("user_id,account_id,stream_type,stream_id"));
    }
    QCoro::Task<Result<Unit>> upsert(QString table, Json row, QString onConflict) {
        // The shared pointer is kept in a local so that the client stays alive across the await.
        auto client = m_client();
        if (!client) co_return resultFailure(QStringLiteral("No backend"));
        const auto r = co_await client->query(TableQuery::from(table).upsert(std::move(row), onConflict));
        if (!r.isSuccess()) co_return resultFailure(r.failure().describe());
        co_return resultSuccess();
    }

    std::function<std::shared_ptr<BackendClient>()> m_client;
};
}  // namespace

std::shared_ptr<CloudCollections> backendCloudCollections(std::function<std::shared_ptr<BackendClient>()> client) {
    return std::make_shared<BackendCloudCollections>(std::move(client));
}

std::optional<IptvAccount> findMatchingCloudAccount(const IptvAccount &guest, const AccountList &cloud) {
    for (const auto &a : cloud)
        if (a.credentials.serverUrl == guest.credentials.serverUrl && a.credentials.username == guest.credentials.username &&
            a.credentials.sourceType == guest.credentials.sourceType)
            return a;
    return std::nullopt;
}

GuestMigrationService::GuestMigrationService(std::shared_ptr<GuestDataService> guests,
                                             std::shared_ptr<AccountsRepository> accounts,
                                             std::shared_ptr<CloudCollections> cloud, std::shared_ptr<const AppLogger> logger)
    : m_guests(std::move(guests)), m_accounts(std::move(accounts)), m_cloud(std::move(cloud)), m_logger(std::move(logger)) {}

// Fails as a whole only when one of the two account lists cannot be loaded. After that the result
// is a success even if sources failed, so callers must look at failedSourceIds or complete(). With
// three sources of which one fails, it reports migratedSources 2 and one failed id.
QCoro::Task<Result<GuestMigrationResult>> GuestMigrationService::migrateGuestData() {
    const auto guests = co_await m_guests->loadAccounts();
    if (!guests.isSuccess()) co_return resultFailure(guests.failure());
    auto cloud = co_await m_accounts->recentAccountsOrLoad();
    if (!cloud.isSuccess()) co_return resultFailure(cloud.failure());
    // A working copy, refreshed after each save. Two guest sources with the same server, user name
    // and kind therefore end up in one cloud account: the second finds the account created for the
    // first.
    AccountList cloudAccounts = cloud.value();
    // The source the guest used last is the one to stay in use once it lives in the cloud.
    const auto guestActive = latestUsedAccount(guests.value());
    std::optional<QString> activeCloudId;

    GuestMigrationResult out;
    for (const IptvAccount &g : guests.value()) {
        auto match = findMatchingCloudAccount(g, cloudAccounts);
        if (!match) {
            // The save does not hand back the new account here, so the list is read again and the
            // source matched once more to learn its cloud id.
            const auto saved = co_await m_accounts->saveAccountGuarded(g);
            if (!saved.isSuccess()) {
                out.failedSourceIds << g.id;
                continue;
            }
            const auto reloaded = co_await m_accounts->recentAccountsOrLoad();
            if (!reloaded.isSuccess()) {
                out.failedSourceIds << g.id;
                continue;
            }
            cloudAccounts = reloaded.value();
            match = findMatchingCloudAccount(g, cloudAccounts);
            // Without a cloud id there is nowhere to put the collections, so the source stays with
            // the guest.
            if (!match) {
                out.failedSourceIds << g.id;
                continue;
            }
        }
        const auto moved = co_await moveGuestCollections(g, match->id);
        if (!moved) {
            out.failedSourceIds << g.id;
            continue;
        }
        // Must follow the move: clearing first would lose the entries if a cloud write failed.
        const auto removed = co_await m_guests->clearMigratedSource(g.id);
        // The entries are in the cloud by now, but the source still counts as failed and its items
        // are left out of movedItems. A later run finds its favourites present and tries the
        // clearing again.
        if (!removed.isSuccess()) {
            out.failedSourceIds << g.id;
            continue;
        }
        out.movedItems += *moved;
        out.migratedSources += 1;
        // Set only after the source has fully moved, so a failed source is not made active.
        if (guestActive && guestActive->id == g.id) activeCloudId = match->id;
    }
    // A new cloud account has never been used, so without this the signed-in user would find no
    // source active: the one the guest was watching becomes the active account.
    if (activeCloudId) {
        // A failure here is only logged, because the data has already moved and the result should
        // say so.
        const auto used = co_await m_accounts->updateLastUsedGuarded(*activeCloudId);
        if (!used.isSuccess())
            m_logger->logError(QStringLiteral("Moved guest source not marked as used: ") + used.failure().message, kTag);
    }
    co_return resultSuccess(std::move(out));
}

// Writes the collections one after the other and counts the writes. Three favourites of which one
// is already in the cloud, one watch-later entry, two progress entries and one visibility entry
// give 2 + 1 + 2 + 1 = 6. An empty source gives 0, which is a success and differs from the empty
// optional that stands for failure.
QCoro::Task<std::optional<int>> GuestMigrationService::moveGuestCollections(IptvAccount g, QString cloudId) {
    int count = 0;
    const auto favorites = co_await m_guests->loadFavorites(g.id);
    if (!favorites.isSuccess()) co_return std::nullopt;
    for (const auto &e : favorites.value()) {
        const auto present = co_await m_cloud->containsFavorite(cloudId, e.streamId, e.streamType);
        if (!present.isSuccess()) co_return std::nullopt;
        // Present entries are skipped without being counted, so a repeated move counts only what
        // it adds here.
        if (present.value()) continue;
        const auto added = co_await m_cloud->addFavorite(cloudId, e.streamId, e.streamType);
        if (!added.isSuccess()) co_return std::nullopt;
        ++count;
    }
    const auto later = co_await m_guests->loadWatchLater(g.id);
    if (!later.isSuccess()) co_return std::nullopt;
    for (const auto &e : later.value()) {
        const auto present = co_await m_cloud->containsWatchLater(cloudId, e.streamId, e.streamType);
        if (!present.isSuccess()) co_return std::nullopt;
        if (present.value()) continue;
        const auto added = co_await m_cloud->addWatchLater(cloudId, e.streamId, e.streamType);
        if (!added.isSuccess()) co_return std::nullopt;
        ++count;
    }
    const auto progress = co_await m_guests->loadProgress(g.id);
    if (!progress.isSuccess()) co_return std::nullopt;
    for (const auto &e : progress.value()) {
        // No presence check: progress is upserted, so each entry is written and counted on a
        // repeated move as well.
        const auto saved = co_await m_cloud->saveProgress(cloudId, e);
        if (!saved.isSuccess()) co_return std::nullopt;
        ++count;
    }
    const auto visibility = co_await m_guests->loadCategoryVisibility(g.id);
    if (!visibility.isSuccess()) co_return std::nullopt;
    for (const auto &e : visibility.value()) {
        const auto saved = co_await m_cloud->saveCategoryVisibility(cloudId, e);
        if (!saved.isSuccess()) co_return std::nullopt;
        ++count;
    }
    co_return count;
}

}  // namespace brevlin
