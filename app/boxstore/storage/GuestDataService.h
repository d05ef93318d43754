#pragma once
// GuestDataService: the guest-mode operations that repositories call instead of the backend
// while a guest session runs. Each is one read or one update of the guest envelope through
// GuestStore, so they apply one after another in call order.
//
// No operation throws: each returns a Result whose failure carries the operation's fixed
// message ("Failed to load guest accounts", ...). The cause is logged as critical with only the
// error's type name, so no stored account, password or JSON reaches the log.
//
// A signed-in user never has an active guest session: isSessionActive answers false at once,
// without reading storage, whatever the stored flag says. UI thread only.

#include "app/boxstore/storage/GuestStore.h"
#include "app/core/AppLogger.h"
#include "app/core/Result.h"
#include "app/core/UseCase.h"
#include "app/records/CollectionRecords.h"
#include "app/records/IptvAccount.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin {

class GuestDataService {
public:
    static inline const QString kTag = QStringLiteral("GuestDataService");

    GuestDataService(std::shared_ptr<GuestStore> store, std::shared_ptr<const AppLogger> logger,
                     std::function<bool()> isSignedIn);

    QCoro::Task<Result<bool>> isSessionActive();
    QCoro::Task<Result<Unit>> startSession();
    QCoro::Task<Result<Unit>> endSession();
    // Empties all five lists; the session flag stays.
    QCoro::Task<Result<Unit>> discardGuestData();
    QCoro::Task<Result<bool>> hasGuestData();

    // Newest creation first.
    QCoro::Task<Result<std::vector<IptvAccount>>> loadAccounts();
    // Replaces the account of that id and moves it to the end of the list.
    QCoro::Task<Result<IptvAccount>> saveAccount(IptvAccount account);
    // Stamps the last use with the store's clock, in place.
    QCoro::Task<Result<IptvAccount>> selectAccount(QString accountId);
    // Removes the account and every record of it.
    QCoro::Task<Result<Unit>> deleteAccount(QString accountId);
    QCoro::Task<Result<Unit>> clearMigratedSource(QString accountId);

    QCoro::Task<Result<CategoryVisibilityEntry>> saveCategoryVisibility(QString accountId, QString categoryId,
                                                                        StreamType contentType, bool visible);
    QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> loadCategoryVisibility(QString accountId);

    QCoro::Task<Result<ContinueWatchingEntry>> saveProgress(QString accountId, int64_t duration,
                                                            std::optional<QString> seriesId, QString streamId,
                                                            StreamType streamType,
                                                            std::optional<int64_t> totalDuration);
    // Newest update first.
    QCoro::Task<Result<std::vector<ContinueWatchingEntry>>> loadProgress(QString accountId);
    QCoro::Task<Result<Unit>> deleteProgress(QString accountId, std::vector<QString> streamIds, StreamType streamType);

    // Without a stream type, checks and removals match the stream under any type.
    QCoro::Task<Result<WatchLaterEntry>> saveWatchLater(QString accountId, QString streamId, StreamType streamType);
    QCoro::Task<Result<bool>> isInWatchLater(QString accountId, QString streamId, std::optional<StreamType> streamType);
    QCoro::Task<Result<std::vector<WatchLaterEntry>>> loadWatchLater(QString accountId);
    QCoro::Task<Result<Unit>> removeWatchLater(QString accountId, QString streamId, std::optional<StreamType> streamType);

    QCoro::Task<Result<FavoriteEntry>> saveFavorite(QString accountId, QString streamId, StreamType streamType);
    QCoro::Task<Result<bool>> isFavorite(QString accountId, QString streamId, std::optional<StreamType> streamType);
    QCoro::Task<Result<std::vector<FavoriteEntry>>> loadFavorites(QString accountId);
    QCoro::Task<Result<Unit>> removeFavorite(QString accountId, QString streamId, std::optional<StreamType> streamType);

    // Immediate: false when signed in; none before the store has read the envelope; otherwise
    // the in-memory flag. Never reads storage.
    std::optional<bool> isGuestModeActive() const;

    // The first account with the guest account's server URL, username and source type
    // (passwords are not compared).
    static std::optional<IptvAccount> findMatchingGuestRecord(const IptvAccount &guestAccount,
                                                              const std::vector<IptvAccount> &accounts);

private:
    template <typename Tag>
    QCoro::Task<Result<StreamCollectionEntry<Tag>>> saveToList(GuestEnvelope::Records GuestEnvelope::*list,
                                                               QString message, QString accountId, QString streamId,
                                                               StreamType streamType);
    QCoro::Task<Result<bool>> listContains(GuestEnvelope::Records GuestEnvelope::*list, QString message,
                                           QString accountId, QString streamId, std::optional<StreamType> streamType);
    template <typename Tag>
    QCoro::Task<Result<std::vector<StreamCollectionEntry<Tag>>>> loadList(GuestEnvelope::Records GuestEnvelope::*list,
                                                                          QString message, QString accountId);
    QCoro::Task<Result<Unit>> removeFromList(GuestEnvelope::Records GuestEnvelope::*list, QString message,
                                             QString accountId, QString streamId, std::optional<StreamType> streamType);
    QCoro::Task<Result<Unit>> removeAccountAndRecords(QString accountId, QString message);

    template <typename T>
    QCoro::Task<Result<T>> guarded(QString message, std::function<QCoro::Task<T>()> operation);
    QCoro::Task<Result<Unit>> guardedVoid(QString message, std::function<QCoro::Task<void>()> operation);

    std::shared_ptr<GuestStore> m_store;
    std::shared_ptr<const AppLogger> m_logger;
    std::function<bool()> m_isSignedIn;
};

// The guest-session use cases, each without input and returning its operation's result.
#define BREVLIN_GUEST_USE_CASE(Name, Out, method)                                                    \
    class Name final : public UseCase<NoParams, Out> {                                               \
    public:                                                                                          \
        Name(std::shared_ptr<GuestDataService> service, std::shared_ptr<const AppLogger> logger)     \
            : UseCase(std::move(logger), QStringLiteral(#Name)), m_service(std::move(service)) {}    \
                                                                                                     \
    protected:                                                                                       \
        QCoro::Task<Result<Out>> execute(NoParams) override { return m_service->method(); }          \
                                                                                                     \
    private:                                                                                         \
        std::shared_ptr<GuestDataService> m_service;                                                 \
    };
BREVLIN_GUEST_USE_CASE(StartGuestSession, Unit, startSession)
BREVLIN_GUEST_USE_CASE(EndGuestSession, Unit, endSession)
BREVLIN_GUEST_USE_CASE(DiscardGuestData, Unit, discardGuestData)
BREVLIN_GUEST_USE_CASE(HasGuestData, bool, hasGuestData)
BREVLIN_GUEST_USE_CASE(IsGuestSessionActive, bool, isSessionActive)
#undef BREVLIN_GUEST_USE_CASE

}  // namespace brevlin
