/*
 * Checks the parameters of each collection action and then hands it to its repository. Input that
 * fails a check ends in a failure before the repository is called, so neither store is touched.
 * Most actions are a single repository call whose Result is returned as it is; ToggleStreamList
 * may first ask whether the stream is present and then chooses between adding and removing.
 */
#include "app/collections/CollectionUseCases.h"

namespace brevlin {

namespace {

const QString kAccountIdRequired = QStringLiteral("An account id is required");
const QString kAccountAndStreamRequired = QStringLiteral("An account id and stream id are required");

// Builds the name given to the UseCase base: "Load" gives "LoadFavorites" and "Toggle" gives
// "ToggleFavorite", while watch later has one form for both. The general template has no body, so
// each tag needs a specialisation.
template <typename Tag>
QString useCaseName(const char *verb);
template <>
QString useCaseName<FavoriteTag>(const char *verb) {
    return QString::fromLatin1(verb) + (qstrcmp(verb, "Load") == 0 ? QStringLiteral("Favorites") : QStringLiteral("Favorite"));
}
template <>
QString useCaseName<WatchLaterTag>(const char *verb) {
    return QString::fromLatin1(verb) + QStringLiteral("WatchLater");
}

}  // namespace

template <typename Tag>
LoadStreamList<Tag>::LoadStreamList(std::shared_ptr<StreamListRepository<Tag>> repo, std::shared_ptr<const AppLogger> logger)
    : UseCase<std::optional<AccountIdParams>, Entries>(std::move(logger), useCaseName<Tag>("Load")), m_repo(std::move(repo)) {}

template <typename Tag>
QCoro::Task<Result<std::vector<StreamCollectionEntry<Tag>>>> LoadStreamList<Tag>::execute(std::optional<AccountIdParams> params) {
    if (!params || params->accountId.isEmpty()) co_return resultFailure(kAccountIdRequired);
    co_return co_await m_repo->load(params->accountId);
}

template <typename Tag>
ToggleStreamList<Tag>::ToggleStreamList(std::shared_ptr<StreamListRepository<Tag>> repo, std::shared_ptr<const AppLogger> logger)
    : UseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<Tag>>(std::move(logger), useCaseName<Tag>("Toggle")),
      m_repo(std::move(repo)) {}

// A set wanted forces the end state and skips the lookup; an unset one flips the current state. If
// the stream is present, add becomes false, the entry is removed and the outcome is false with no
// entry.
template <typename Tag>
QCoro::Task<Result<CollectionToggleOutcome<Tag>>> ToggleStreamList<Tag>::execute(std::optional<CollectionToggleParams> params) {
    using Outcome = CollectionToggleOutcome<Tag>;
    if (!params || params->accountId.isEmpty() || params->streamId.isEmpty()) co_return resultFailure(kAccountAndStreamRequired);
    bool add = params->wanted.value_or(false);
    if (!params->wanted) {
        const auto present = co_await m_repo->contains(params->accountId, params->streamId, params->streamType);
        // This tests whether the lookup worked, not its answer. On failure nothing is changed,
        // since the direction of the flip is unknown.
        if (!present) co_return Result<Outcome>::failure(present.failure());
        add = !present.value();
    }
    if (add) {
        auto added = co_await m_repo->add(params->accountId, params->streamId, params->streamType);
        if (!added) co_return Result<Outcome>::failure(added.failure());
        // The outcome takes the entry from the repository, moved out of the Result, so the caller
        // has the new row without another load.
        co_return Result<Outcome>::success(Outcome{true, std::move(added).value()});
    }
    const auto removed = co_await m_repo->remove(params->accountId, params->streamId, params->streamType);
    if (!removed) co_return Result<Outcome>::failure(removed.failure());
    co_return Result<Outcome>::success(Outcome{false, std::nullopt});
}

template class LoadStreamList<FavoriteTag>;
template class LoadStreamList<WatchLaterTag>;
template class ToggleStreamList<FavoriteTag>;
template class ToggleStreamList<WatchLaterTag>;

QCoro::Task<Result<std::vector<ContinueWatchingEntry>>> LoadContinueWatching::execute(std::optional<AccountIdParams> params) {
    if (!params || params->accountId.isEmpty()) co_return resultFailure(kAccountIdRequired);
    co_return co_await m_repo->load(params->accountId);
}

QCoro::Task<Result<ContinueWatchingEntry>> SaveProgress::execute(std::optional<ProgressSaveParams> params) {
    if (!params || params->accountId.isEmpty() || params->streamId.isEmpty()) co_return resultFailure(kAccountAndStreamRequired);
    // Zero is accepted, -1 is refused. Only duration is checked; totalDuration is passed on as
    // given.
    if (params->duration < 0) co_return resultFailure(QStringLiteral("Duration cannot be negative"));
    co_return co_await m_repo->save(params->accountId, params->streamId, params->streamType, params->seriesId,
                                    params->duration, params->totalDuration);
}

QCoro::Task<Result<Unit>> DeleteProgress::execute(std::optional<ProgressDeleteParams> params) {
    if (!params || params->accountId.isEmpty()) co_return resultFailure(kAccountIdRequired);
    QStringList ids = params->streamIds;
    // A null QString equals an empty one, so this drops both kinds. The ids "", "7", "" shrink to
    // "7", while a list of only empty ids becomes empty and is refused below.
    ids.removeAll(QString());
    if (ids.isEmpty()) co_return resultFailure(QStringLiteral("At least one stream id is required"));
    co_return co_await m_repo->remove(params->accountId, ids, params->streamType);
}

QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> LoadCategoryVisibility::execute(std::optional<AccountIdParams> params) {
    if (!params || params->accountId.isEmpty()) co_return resultFailure(kAccountIdRequired);
    co_return co_await m_repo->load(params->accountId);
}

QCoro::Task<Result<CategoryVisibilityEntry>> SaveCategoryVisibility::execute(std::optional<CategoryVisibilitySaveParams> params) {
    if (!params || params->accountId.isEmpty() || params->categoryId.isEmpty())
        co_return resultFailure(QStringLiteral("An account id and category id are required"));
    // A false isVisible is an ordinary value to save, so it is not among the checks above.
    co_return co_await m_repo->save(params->accountId, params->categoryId, params->contentType, params->isVisible);
}

}  // namespace brevlin
