/*
 * Each operation here pairs a parameter record with a UseCase subclass that keeps its repository
 * in a shared pointer and does its work in the protected execute(). Parameters travel as
 * std::optional, so execute() also has to answer a call that brought none. Loads give back a
 * vector, saves the entry and the toggles an outcome record, wrapped in a Result inside a
 * coroutine task. The two list use cases are templates over a tag, so favourites and watch-later
 * share one implementation while their entries stay different types.
 */
#pragma once
// The use cases over the collection repositories: they check their parameters (a fault never
// reaches a repository) and, for the two list toggles, decide between adding and removing.
// A repository's result is returned unchanged.

#include "app/collections/CollectionRepositories.h"
#include "app/core/UseCase.h"

#include <QStringList>
#include <optional>

namespace brevlin {

// Shared by the list, continue-watching and category visibility loads, which need nothing but the
// account.
struct AccountIdParams {
    QString accountId;
    bool operator==(const AccountIdParams &) const = default;
};

// streamType starts as movie, so a caller that forgets to set it for a series names a movie with
// the series' id.
struct CollectionToggleParams {
    QString accountId;
    QString streamId;
    StreamType streamType = StreamType::movie;
    // Testing the optional itself tells whether a wish was given, not which one: an optional
    // holding false is present and asks for removal.
    std::optional<bool> wanted;  // absent: flip the current membership
    bool operator==(const CollectionToggleParams &) const = default;
};

struct ProgressSaveParams {
    QString accountId;
    QString streamId;
    StreamType streamType = StreamType::movie;
    std::optional<QString> seriesId;
    // Signed and not range-checked by the record; an hour and a half is 5400.
    int64_t duration = 0;  // whole seconds
    // Absent means the length is not known, which stays distinct from a stored 0.
    std::optional<int64_t> totalDuration;
    bool operator==(const ProgressSaveParams &) const = default;
};

// One streamType covers the whole id list, so ids of two types take two calls.
struct ProgressDeleteParams {
    QString accountId;
    QStringList streamIds;
    StreamType streamType = StreamType::movie;
    bool operator==(const ProgressDeleteParams &) const = default;
};

struct CategoryVisibilitySaveParams {
    QString accountId;
    StreamType contentType = StreamType::movie;
    QString categoryId;
    // A record that leaves this alone asks for the category to be shown.
    bool isVisible = true;
    bool operator==(const CategoryVisibilitySaveParams &) const = default;
};

// What a toggle did: the membership after the call and, after an add, the stored entry.
template <typename Tag>
struct CollectionToggleOutcome {
    bool isMember = false;
    std::optional<StreamCollectionEntry<Tag>> entry;
    bool operator==(const CollectionToggleOutcome &) const = default;
};

// The constructor and execute() have no body in this header, so a further Tag needs an
// instantiation where their definitions are visible.
template <typename Tag>
class LoadStreamList final : public UseCase<std::optional<AccountIdParams>, std::vector<StreamCollectionEntry<Tag>>> {
public:
    using Entries = std::vector<StreamCollectionEntry<Tag>>;
    LoadStreamList(std::shared_ptr<StreamListRepository<Tag>> repo, std::shared_ptr<const AppLogger> logger);

protected:
    // Taken by value so that the coroutine frame owns the parameters; a reference could dangle
    // once the caller's argument is gone while the task is suspended.
    QCoro::Task<Result<Entries>> execute(std::optional<AccountIdParams> params) override;

private:
    std::shared_ptr<StreamListRepository<Tag>> m_repo;
};

// Shares the repository type with LoadStreamList, so for one Tag both can be given the same
// repository object.
template <typename Tag>
class ToggleStreamList final : public UseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<Tag>> {
public:
    ToggleStreamList(std::shared_ptr<StreamListRepository<Tag>> repo, std::shared_ptr<const AppLogger> logger);

protected:
    QCoro::Task<Result<CollectionToggleOutcome<Tag>>> execute(std::optional<CollectionToggleParams> params) override;

private:
    std::shared_ptr<StreamListRepository<Tag>> m_repo;
};

using LoadFavorites = LoadStreamList<FavoriteTag>;
using ToggleFavorite = ToggleStreamList<FavoriteTag>;
using LoadWatchLater = LoadStreamList<WatchLaterTag>;
using ToggleWatchLater = ToggleStreamList<WatchLaterTag>;

class LoadContinueWatching final : public UseCase<std::optional<AccountIdParams>, std::vector<ContinueWatchingEntry>> {
public:
    LoadContinueWatching(std::shared_ptr<ContinueWatchingRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("LoadContinueWatching")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<std::vector<ContinueWatchingEntry>>> execute(std::optional<AccountIdParams> params) override;

private:
    std::shared_ptr<ContinueWatchingRepository> m_repo;
};

// The result is a full entry rather than Unit, so a caller can show what was saved without loading
// the list again.
class SaveProgress final : public UseCase<std::optional<ProgressSaveParams>, ContinueWatchingEntry> {
public:
    SaveProgress(std::shared_ptr<ContinueWatchingRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("SaveProgress")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<ContinueWatchingEntry>> execute(std::optional<ProgressSaveParams> params) override;

private:
    std::shared_ptr<ContinueWatchingRepository> m_repo;
};

// Unit carries no data: a caller learns whether the call succeeded, not how many entries went.
class DeleteProgress final : public UseCase<std::optional<ProgressDeleteParams>, Unit> {
public:
    DeleteProgress(std::shared_ptr<ContinueWatchingRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("DeleteProgress")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<Unit>> execute(std::optional<ProgressDeleteParams> params) override;

private:
    std::shared_ptr<ContinueWatchingRepository> m_repo;
};

class LoadCategoryVisibility final : public UseCase<std::optional<AccountIdParams>, std::vector<CategoryVisibilityEntry>> {
public:
    LoadCategoryVisibility(std::shared_ptr<CategoryVisibilityRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("LoadCategoryVisibility")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> execute(std::optional<AccountIdParams> params) override;

private:
    std::shared_ptr<CategoryVisibilityRepository> m_repo;
};

class SaveCategoryVisibility final : public UseCase<std::optional<CategoryVisibilitySaveParams>, CategoryVisibilityEntry> {
public:
    SaveCategoryVisibility(std::shared_ptr<CategoryVisibilityRepository> repo, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("SaveCategoryVisibility")), m_repo(std::move(repo)) {}

protected:
    QCoro::Task<Result<CategoryVisibilityEntry>> execute(std::optional<CategoryVisibilitySaveParams> params) override;

private:
    std::shared_ptr<CategoryVisibilityRepository> m_repo;
};

}  // namespace brevlin
