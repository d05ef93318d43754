#pragma once
// The four collections of a user, in the backend tables or, while a guest session is active, in
// the guest store. Every call asks the guest data service afresh which one applies (a signed-in
// user never has a guest session), so signing in or out switches the next call with no reset.
// Nothing is merged between the two places; moving guest data into the cloud is the migration's
// work.
//
// Nothing throws. Guest failures come back with the guest store's own texts; a thrown cloud
// error is logged ("<context>: <error>", tagged with the repository's type) and becomes the
// failure "<context>", or the collection's sign-in text when nobody is signed in. UI thread only.

#include "app/boxstore/storage/GuestDataService.h"
#include "app/collections/CollectionCloudSources.h"
#include "app/core/Result.h"

#include <memory>
#include <vector>

namespace brevlin {

// The texts and guest operations that tell favourites and watch later apart.
template <typename Tag>
struct StreamListTraits;

template <>
struct StreamListTraits<FavoriteTag> {
    static inline const QString repositoryTag = QStringLiteral("FavoritesRepository");
    static inline const QString signInText = QStringLiteral("You need to sign in to use your favorites");
    static inline const QString addContext = QStringLiteral("Failed to add favorite");
    static inline const QString containsContext = QStringLiteral("Failed to check favorite");
    static inline const QString loadContext = QStringLiteral("Failed to load favorites");
    static inline const QString removeContext = QStringLiteral("Failed to remove favorite");
    static constexpr auto guestSave = &GuestDataService::saveFavorite;
    static constexpr auto guestContains = &GuestDataService::isFavorite;
    static constexpr auto guestLoad = &GuestDataService::loadFavorites;
    static constexpr auto guestRemove = &GuestDataService::removeFavorite;
};

template <>
struct StreamListTraits<WatchLaterTag> {
    static inline const QString repositoryTag = QStringLiteral("WatchLaterRepository");
    static inline const QString signInText = QStringLiteral("You need to sign in to use your watch later list");
    static inline const QString addContext = QStringLiteral("Failed to add to watch later");
    static inline const QString containsContext = QStringLiteral("Failed to check watch later");
    static inline const QString loadContext = QStringLiteral("Failed to load watch later list");
    static inline const QString removeContext = QStringLiteral("Failed to remove from watch later");
    static constexpr auto guestSave = &GuestDataService::saveWatchLater;
    static constexpr auto guestContains = &GuestDataService::isInWatchLater;
    static constexpr auto guestLoad = &GuestDataService::loadWatchLater;
    static constexpr auto guestRemove = &GuestDataService::removeWatchLater;
};

// Favourites or watch later.
template <typename Tag>
class StreamListRepository {
public:
    using Entry = StreamCollectionEntry<Tag>;
    using Traits = StreamListTraits<Tag>;

    StreamListRepository(std::shared_ptr<CloudCollectionSource<Tag>> cloud, std::shared_ptr<GuestDataService> guest,
                         std::shared_ptr<const AppLogger> logger);
    virtual ~StreamListRepository() = default;

    virtual QCoro::Task<Result<Entry>> add(QString accountId, QString streamId, StreamType streamType);
    virtual QCoro::Task<Result<bool>> contains(QString accountId, QString streamId, std::optional<StreamType> streamType);
    virtual QCoro::Task<Result<std::vector<Entry>>> load(QString accountId);
    virtual QCoro::Task<Result<Unit>> remove(QString accountId, QString streamId, StreamType streamType);

private:
    std::shared_ptr<CloudCollectionSource<Tag>> m_cloud;
    std::shared_ptr<GuestDataService> m_guest;
    std::shared_ptr<const AppLogger> m_logger;
};

using FavoritesRepository = StreamListRepository<FavoriteTag>;
using WatchLaterRepository = StreamListRepository<WatchLaterTag>;

class ContinueWatchingRepository {
public:
    static inline const QString kTag = QStringLiteral("ContinueWatchingRepository");

    ContinueWatchingRepository(std::shared_ptr<ContinueWatchingCloudSource> cloud, std::shared_ptr<GuestDataService> guest,
                               std::shared_ptr<const AppLogger> logger);
    virtual ~ContinueWatchingRepository() = default;

    virtual QCoro::Task<Result<ContinueWatchingEntry>> save(QString accountId, QString streamId, StreamType streamType,
                                                            std::optional<QString> seriesId, int64_t duration,
                                                            std::optional<int64_t> totalDuration);
    virtual QCoro::Task<Result<std::vector<ContinueWatchingEntry>>> load(QString accountId);
    virtual QCoro::Task<Result<Unit>> remove(QString accountId, QStringList streamIds, StreamType streamType);

private:
    std::shared_ptr<ContinueWatchingCloudSource> m_cloud;
    std::shared_ptr<GuestDataService> m_guest;
    std::shared_ptr<const AppLogger> m_logger;
};

class CategoryVisibilityRepository {
public:
    static inline const QString kTag = QStringLiteral("CategoryVisibilityRepository");

    CategoryVisibilityRepository(std::shared_ptr<CategoryVisibilityCloudSource> cloud, std::shared_ptr<GuestDataService> guest,
                                 std::shared_ptr<const AppLogger> logger);
    virtual ~CategoryVisibilityRepository() = default;

    virtual QCoro::Task<Result<CategoryVisibilityEntry>> save(QString accountId, QString categoryId, StreamType contentType,
                                                              bool visible);
    virtual QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> load(QString accountId);

private:
    std::shared_ptr<CategoryVisibilityCloudSource> m_cloud;
    std::shared_ptr<GuestDataService> m_guest;
    std::shared_ptr<const AppLogger> m_logger;
};

}  // namespace brevlin
