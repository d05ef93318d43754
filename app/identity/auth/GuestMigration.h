#pragma once
// Moving a guest's data into the signed-in account: each guest IPTV source goes into the user's
// cloud accounts (a cloud account with the same server, user name and kind is reused) with its
// favourites, watch-later entries, progress and category visibility; a source leaves the guest
// store only when every one of its entries reached the cloud. Sources go one after the other,
// entries in guest-list order; a failed source stays on the device and is reported.
//
// A guest entry counts as already in the cloud only when the cloud holds the same stream id
// with the same stream type, so a movie and a channel that share an id both move.
//
// The service is a process-wide singleton: a migration that was started runs to its end even
// when the screen that started it goes. UI thread only.

#include "app/boxstore/storage/GuestDataService.h"
#include "app/core/UseCase.h"
#include "app/library/accounts/AccountsRepository.h"
#include "platform/backend/BackendClient.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace brevlin {

// The cloud side of the four collections, as the migration writes them.
class CloudCollections {
public:
    virtual ~CloudCollections() = default;
    virtual QCoro::Task<Result<bool>> containsFavorite(QString accountId, QString streamId, StreamType type) = 0;
    virtual QCoro::Task<Result<Unit>> addFavorite(QString accountId, QString streamId, StreamType type) = 0;
    virtual QCoro::Task<Result<bool>> containsWatchLater(QString accountId, QString streamId, StreamType type) = 0;
    virtual QCoro::Task<Result<Unit>> addWatchLater(QString accountId, QString streamId, StreamType type) = 0;
    // Upserts: a second move writes them again.
    virtual QCoro::Task<Result<Unit>> saveProgress(QString accountId, ContinueWatchingEntry entry) = 0;
    virtual QCoro::Task<Result<Unit>> saveCategoryVisibility(QString accountId, CategoryVisibilityEntry entry) = 0;
};

// Over the backend tables "favorites", "watch_later", "continue_watching" and
// "category_visibility", as the signed-in user.
std::shared_ptr<CloudCollections> backendCloudCollections(std::function<std::shared_ptr<BackendClient>()> client);

struct GuestMigrationResult {
    int migratedSources = 0;
    int movedItems = 0;
    QStringList failedSourceIds;  // in guest-list order
    bool complete() const { return failedSourceIds.isEmpty(); }
    bool operator==(const GuestMigrationResult &) const = default;
};

class GuestMigrationService {
public:
    static inline const QString kTag = QStringLiteral("GuestMigrationService");

    GuestMigrationService(std::shared_ptr<GuestDataService> guests, std::shared_ptr<AccountsRepository> accounts,
                          std::shared_ptr<CloudCollections> cloud, std::shared_ptr<const AppLogger> logger);

    QCoro::Task<Result<GuestMigrationResult>> migrateGuestData();
    // The entries written, or none as soon as one step failed (entries written before stay).
    QCoro::Task<std::optional<int>> moveGuestCollections(IptvAccount guest, QString cloudId);

private:
    std::shared_ptr<GuestDataService> m_guests;
    std::shared_ptr<AccountsRepository> m_accounts;
    std::shared_ptr<CloudCollections> m_cloud;
    std::shared_ptr<const AppLogger> m_logger;
};

// The first cloud account with the guest source's server URL, user name and kind.
std::optional<IptvAccount> findMatchingCloudAccount(const IptvAccount &guest, const AccountList &cloud);

class MigrateGuestData final : public UseCase<NoParams, GuestMigrationResult> {
public:
    MigrateGuestData(std::shared_ptr<GuestMigrationService> service, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("MigrateGuestData")), m_service(std::move(service)) {}

protected:
    QCoro::Task<Result<GuestMigrationResult>> execute(NoParams) override { return m_service->migrateGuestData(); }

private:
    std::shared_ptr<GuestMigrationService> m_service;
};

}  // namespace brevlin
