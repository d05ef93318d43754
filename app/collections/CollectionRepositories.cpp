/*
 * Serves each collection call from the guest store or the cloud tables, and turns whatever happens
 * there into a Result. A repository method packs its arguments into two closures, one for each
 * place, and hands them to guestOrCloud with its log tag and texts. The guest closure yields a
 * finished Result that is passed on unchanged; the cloud closure yields a bare value or throws,
 * and guestOrCloud wraps either outcome. The repositories keep no rows, only shared pointers to
 * their collaborators. The guest service and logger go to guestOrCloud by reference, so a
 * repository must outlive the tasks it has started.
 */
#include "app/collections/CollectionRepositories.h"

#include "app/core/UseCase.h"

namespace brevlin {

namespace {

// The guest-or-cloud rule: the guest store while a guest session is active, else the cloud; a
// throw anywhere goes through the repository's failure mapper.
template <typename T>
QCoro::Task<Result<T>> guestOrCloud(GuestDataService &guest, const AppLogger &logger, QString tag, QString context,
                                    QString signInText, std::function<QCoro::Task<Result<T>>()> guestOperation,
                                    std::function<QCoro::Task<T>()> cloudOperation) {
    // Carries the caught exception out of its handler, so that logging and sorting by type run
    // after the handler has ended.
    std::exception_ptr error;
    try {
        // The session check sits inside the try, so a throw from it is logged and mapped like a
        // cloud error. A failure it returns goes back as it is, unlogged, and neither operation
        // runs: without an answer there is no telling which place applies.
        const auto active = co_await guest.isSessionActive();
        if (!active) co_return Result<T>::failure(active.failure());
        if (active.value()) {
            // A failed guest Result is returned too; it never falls through to the cloud.
            auto result = co_await guestOperation();
            co_return result;
        }
        // Cloud operations report trouble by throwing, so reaching the next line means success.
        auto value = co_await cloudOperation();
        co_return Result<T>::success(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    // Logged before the error is sorted by type, so a missing sign-in leaves a log line as well.
    // With the context "Failed to add favorite" and the error text "timeout", the log reads
    // "Failed to add favorite: timeout", while the caller gets only the context.
    logger.logError(context + QStringLiteral(": ") + errorText(error), tag);
    try {
        // An exception_ptr does not reveal the type it holds, so it is rethrown for the handlers
        // to pick out the sign-in case. The empty catch-all lets every other error drop to the
        // general failure below.
        std::rethrow_exception(error);
    } catch (const CollectionSignInRequired &) {
        co_return Result<T>::failure(Failure{signInText});
    } catch (...) {
    }
    co_return Result<T>::failure(Failure{context});
}

}  // namespace

// ---- favourites and watch later ----------------------------------------------------------------

template <typename Tag>
StreamListRepository<Tag>::StreamListRepository(std::shared_ptr<CloudCollectionSource<Tag>> cloud,
                                                std::shared_ptr<GuestDataService> guest,
                                                std::shared_ptr<const AppLogger> logger)
    : m_cloud(std::move(cloud)), m_guest(std::move(guest)), m_logger(std::move(logger)) {}

// On success the Result carries the entry that the chosen place returned, not one built from the
// arguments.
template <typename Tag>
QCoro::Task<Result<StreamCollectionEntry<Tag>>> StreamListRepository<Tag>::add(QString accountId, QString streamId,
                                                                               StreamType streamType) {
    // Local copies of the shared pointers let [=] capture them by value and keep both objects
    // alive. Naming m_guest or m_cloud inside a closure would capture this instead.
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<Entry>>()> onGuest = [=] {
        // The tag picks the GuestDataService member at compile time. shared_ptr has no ->*
        // operator, so the pointer is dereferenced first and the member applied with .*
        return (*guest.*Traits::guestSave)(accountId, streamId, streamType);
    };
    // This closure is itself a coroutine, and a coroutine reads its captures through the closure
    // object, not from its own frame. The closure must therefore live until the task ends;
    // guestOrCloud ensures that by taking the std::function by value and awaiting the task inside
    // its own frame.
    std::function<QCoro::Task<Entry>()> onCloud = [=]() -> QCoro::Task<Entry> {
            const auto row = co_await cloud->add(accountId, streamId, streamType);
            co_return row;
        };
    co_return co_await guestOrCloud<Entry>(
        *m_guest, *m_logger, Traits::repositoryTag, Traits::addContext, Traits::signInText, std::move(onGuest), std::move(onCloud));
}

// Two answers are folded into the result: a failure means the check could not be made, while a
// successful false means the stream is not in the list. Callers must test the Result before
// reading its value.
template <typename Tag>
QCoro::Task<Result<bool>> StreamListRepository<Tag>::contains(QString accountId, QString streamId,
                                                              std::optional<StreamType> streamType) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<bool>>()> onGuest = [=] {
        return (*guest.*Traits::guestContains)(accountId, streamId, streamType);
    };
    // No coroutine is needed here, because the cloud source's task already has the wanted type and
    // is handed straight on.
    std::function<QCoro::Task<bool>()> onCloud = [=] { return cloud->contains(accountId, streamId, streamType); };
    co_return co_await guestOrCloud<bool>(
        *m_guest, *m_logger, Traits::repositoryTag, Traits::containsContext, Traits::signInText, std::move(onGuest), std::move(onCloud));
}

// Entries come back in the order the chosen place gave them, with no sorting or filtering here. An
// empty list is a success, not a failure.
template <typename Tag>
QCoro::Task<Result<std::vector<StreamCollectionEntry<Tag>>>> StreamListRepository<Tag>::load(QString accountId) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<std::vector<Entry>>>()> onGuest = [=] {
        return (*guest.*Traits::guestLoad)(accountId);
    };
    std::function<QCoro::Task<std::vector<Entry>>()> onCloud = [=]() -> QCoro::Task<std::vector<Entry>> {
            const auto rows = co_await cloud->load(accountId);
            co_return rows;
        };
    co_return co_await guestOrCloud<std::vector<Entry>>(
        *m_guest, *m_logger, Traits::repositoryTag, Traits::loadContext, Traits::signInText, std::move(onGuest), std::move(onCloud));
}

// Success carries only Unit, so the caller cannot learn from it whether there was an entry to
// remove.
template <typename Tag>
QCoro::Task<Result<Unit>> StreamListRepository<Tag>::remove(QString accountId, QString streamId, StreamType streamType) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<Unit>>()> onGuest = [=] {
        return (*guest.*Traits::guestRemove)(accountId, streamId, streamType);
    };
    std::function<QCoro::Task<Unit>()> onCloud = [=]() -> QCoro::Task<Unit> {
            // Completing without a throw is what counts as success; the Unit only gives
            // guestOrCloud a value to wrap.
            co_await cloud->remove(accountId, streamId, streamType);
            co_return Unit{};
        };
    co_return co_await guestOrCloud<Unit>(
        *m_guest, *m_logger, Traits::repositoryTag, Traits::removeContext, Traits::signInText, std::move(onGuest), std::move(onCloud));
}

// The member bodies live in this source file, so other files can link only against the tags
// instantiated here. A further tag needs its own line as well as a StreamListTraits
// specialisation.
template class StreamListRepository<FavoriteTag>;
template class StreamListRepository<WatchLaterTag>;

// ---- continue watching -------------------------------------------------------------------------

namespace {
// A context text serves both as the prefix of the log line and as the failure text given to the
// caller, so rewording one changes both.
const QString kProgressSignIn = QStringLiteral("You need to sign in to track your progress");
const QString kCategorySignIn = QStringLiteral("You need to sign in to customize categories");
const QString kSaveProgressContext = QStringLiteral("Failed to save continue watching");
const QString kLoadProgressContext = QStringLiteral("Failed to load continue watching");
const QString kDeleteProgressContext = QStringLiteral("Failed to delete continue watching");
const QString kSaveCategoryContext = QStringLiteral("Failed to save category visibility");
const QString kLoadCategoryContext = QStringLiteral("Failed to load category visibility");
}  // namespace

ContinueWatchingRepository::ContinueWatchingRepository(std::shared_ptr<ContinueWatchingCloudSource> cloud,
                                                       std::shared_ptr<GuestDataService> guest,
                                                       std::shared_ptr<const AppLogger> logger)
    : m_cloud(std::move(cloud)), m_guest(std::move(guest)), m_logger(std::move(logger)) {}

// An absent seriesId or totalDuration is passed on as absent to either place. Nothing is checked
// here; SaveProgress refuses empty ids and negative durations before calling.
QCoro::Task<Result<ContinueWatchingEntry>> ContinueWatchingRepository::save(QString accountId, QString streamId,
                                                                            StreamType streamType,
                                                                            std::optional<QString> seriesId,
                                                                            int64_t duration,
                                                                            std::optional<int64_t> totalDuration) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<ContinueWatchingEntry>>()> onGuest = [=] {
        // The guest store takes these arguments in another order than the cloud source: duration
        // and series come before the stream id. Keep the two calls apart when changing the
        // parameters.
        return guest->saveProgress(accountId, duration, seriesId, streamId, streamType, totalDuration);
    };
    std::function<QCoro::Task<ContinueWatchingEntry>()> onCloud = [=]() -> QCoro::Task<ContinueWatchingEntry> {
            const auto row = co_await cloud->upsert(accountId, streamId, streamType, seriesId, duration, totalDuration);
            co_return row;
        };
    co_return co_await guestOrCloud<ContinueWatchingEntry>(
        *m_guest, *m_logger, kTag, kSaveProgressContext, kProgressSignIn, std::move(onGuest), std::move(onCloud));
}

// Follows the same path as the stream lists, but calls the guest method directly, since there is
// no tag to choose by.
QCoro::Task<Result<std::vector<ContinueWatchingEntry>>> ContinueWatchingRepository::load(QString accountId) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<std::vector<ContinueWatchingEntry>>>()> onGuest = [=] {
        return guest->loadProgress(accountId);
    };
    std::function<QCoro::Task<std::vector<ContinueWatchingEntry>>()> onCloud = [=]() -> QCoro::Task<std::vector<ContinueWatchingEntry>> {
            const auto rows = co_await cloud->load(accountId);
            co_return rows;
        };
    co_return co_await guestOrCloud<std::vector<ContinueWatchingEntry>>(
        *m_guest, *m_logger, kTag, kLoadProgressContext, kProgressSignIn, std::move(onGuest), std::move(onCloud));
}

// All ids go down in one call and share one stream type, so films and series need separate calls.
// There is one Result for the whole list and no report for single ids.
QCoro::Task<Result<Unit>> ContinueWatchingRepository::remove(QString accountId, QStringList streamIds, StreamType streamType) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<Unit>>()> onGuest = [=] {
        // The guest store wants a std::vector, so the list is copied into one; the cloud source
        // takes the QStringList as it is.
        return guest->deleteProgress(accountId, std::vector<QString>(streamIds.begin(), streamIds.end()), streamType);
    };
    std::function<QCoro::Task<Unit>()> onCloud = [=]() -> QCoro::Task<Unit> {
            co_await cloud->remove(accountId, streamIds, streamType);
            co_return Unit{};
        };
    co_return co_await guestOrCloud<Unit>(
        *m_guest, *m_logger, kTag, kDeleteProgressContext, kProgressSignIn, std::move(onGuest), std::move(onCloud));
}

// ---- category visibility -------------------------------------------------------------------------

CategoryVisibilityRepository::CategoryVisibilityRepository(std::shared_ptr<CategoryVisibilityCloudSource> cloud,
                                                           std::shared_ptr<GuestDataService> guest,
                                                           std::shared_ptr<const AppLogger> logger)
    : m_cloud(std::move(cloud)), m_guest(std::move(guest)), m_logger(std::move(logger)) {}

// Hiding and showing both go through this one write, with visible as the new state; hiding is not
// a removal.
QCoro::Task<Result<CategoryVisibilityEntry>> CategoryVisibilityRepository::save(QString accountId, QString categoryId,
                                                                                StreamType contentType, bool visible) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<CategoryVisibilityEntry>>()> onGuest = [=] {
        return guest->saveCategoryVisibility(accountId, categoryId, contentType, visible);
    };
    std::function<QCoro::Task<CategoryVisibilityEntry>()> onCloud = [=]() -> QCoro::Task<CategoryVisibilityEntry> {
            const auto row = co_await cloud->upsert(accountId, categoryId, contentType, visible);
            co_return row;
        };
    co_return co_await guestOrCloud<CategoryVisibilityEntry>(
        *m_guest, *m_logger, kTag, kSaveCategoryContext, kCategorySignIn, std::move(onGuest), std::move(onCloud));
}

// Returns only the entries that the chosen place holds for the account; a category without an
// entry is not filled in here.
QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> CategoryVisibilityRepository::load(QString accountId) {
    auto guest = m_guest;
    auto cloud = m_cloud;
    std::function<QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>>()> onGuest = [=] {
        return guest->loadCategoryVisibility(accountId);
    };
    std::function<QCoro::Task<std::vector<CategoryVisibilityEntry>>()> onCloud = [=]() -> QCoro::Task<std::vector<CategoryVisibilityEntry>> {
            const auto rows = co_await cloud->load(accountId);
            co_return rows;
        };
    co_return co_await guestOrCloud<std::vector<CategoryVisibilityEntry>>(
        *m_guest, *m_logger, kTag, kLoadCategoryContext, kCategorySignIn, std::move(onGuest), std::move(onCloud));
}

}  // namespace brevlin
