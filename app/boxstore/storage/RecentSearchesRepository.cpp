/*
 * Carries recent-search requests from the use cases through the repository to a queued store over
 * one saved preference value. The store reports errors as exceptions; the repository logs them and
 * turns them into failure results. Each successful operation returns the resulting list, so
 * callers need no second read after a change.
 */
#include "app/boxstore/storage/RecentSearchesRepository.h"

namespace brevlin {

RecentSearchesStore::RecentSearchesStore(std::shared_ptr<PreferenceStore<RecentSearches>> store)
    : m_store(std::move(store)) {}

// Takes no queue turn, because change calls it while holding one and a second acquire would wait
// on itself. Call it only with a turn held. A value never saved reads as an empty list.
QCoro::Task<RecentSearches> RecentSearchesStore::readNow() {
    auto stored = co_await m_store->load();
    co_return stored.value_or(RecentSearches{});
}

QCoro::Task<RecentSearches> RecentSearchesStore::read() {
    auto turn = co_await m_queue.acquire();
    co_return co_await readNow();
}

QCoro::Task<RecentSearches> RecentSearchesStore::change(std::function<RecentSearches(const RecentSearches &)> edit) {
    // The turn covers the read, the edit and the save. Recording "a" and then "b" on an empty list
    // therefore gives [b, a], where overlapping edits of the same old list would lose one.
    auto turn = co_await m_queue.acquire();
    RecentSearches next = edit(co_await readNow());
    co_await m_store->save(next);
    co_return next;
}

QCoro::Task<RecentSearches> RecentSearchesStore::record(QString term) {
    // The term is captured by value since the edit may run after this function has returned.
    return change([term](const RecentSearches &list) { return list.withTerm(term); });
}

QCoro::Task<RecentSearches> RecentSearchesStore::removeRecentSearch(QString term) {
    return change([term](const RecentSearches &list) { return list.without(term); });
}

QCoro::Task<RecentSearches> RecentSearchesStore::clear() {
    // Replaces the list without reading it, so a list that no longer decodes can be cleared.
    auto turn = co_await m_queue.acquire();
    co_await m_store->save(RecentSearches{});
    co_return RecentSearches{};
}

RecentSearchesRepository::RecentSearchesRepository(std::shared_ptr<RecentSearchesStore> store,
                                                   std::shared_ptr<const AppLogger> logger)
    : m_store(std::move(store)), m_logger(std::move(logger)) {}

QCoro::Task<Result<QStringList>> RecentSearchesRepository::guarded(QString word, QCoro::Task<RecentSearches> operation) {
    QString failure;
    try {
        // An exception in the operation surfaces at this co_await, inside the try, and not where
        // the caller created the task.
        co_return Result<QStringList>::success((co_await operation).terms);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The failure given to the caller holds only this short text, such as "Recent searches read
    // failed"; the cause goes to the log alone.
    const QString message = QStringLiteral("Recent searches %1 failed").arg(word);
    m_logger->logError(message + QStringLiteral(": ") + failure, kTag);
    co_return Result<QStringList>::failure(Failure{message});
}

QCoro::Task<Result<QStringList>> RecentSearchesRepository::readRecentSearches() {
    return guarded(QStringLiteral("read"), m_store->read());
}
QCoro::Task<Result<QStringList>> RecentSearchesRepository::recordRecentSearch(QString term) {
    return guarded(QStringLiteral("record"), m_store->record(std::move(term)));
}
QCoro::Task<Result<QStringList>> RecentSearchesRepository::clearRecentSearchesStore() {
    return guarded(QStringLiteral("clear"), m_store->clear());
}

GetRecentSearches::GetRecentSearches(std::shared_ptr<RecentSearchesRepository> repository,
                                     std::shared_ptr<const AppLogger> logger)
    : UseCase(std::move(logger), QStringLiteral("GetRecentSearches")), m_repository(std::move(repository)) {}
QCoro::Task<Result<QStringList>> GetRecentSearches::execute(NoParams) { return m_repository->readRecentSearches(); }

ClearRecentSearchHistory::ClearRecentSearchHistory(std::shared_ptr<RecentSearchesRepository> repository,
                                                   std::shared_ptr<const AppLogger> logger)
    : UseCase(std::move(logger), QStringLiteral("ClearRecentSearchHistory")), m_repository(std::move(repository)) {}
QCoro::Task<Result<QStringList>> ClearRecentSearchHistory::execute(NoParams) {
    return m_repository->clearRecentSearchesStore();
}

AddRecentSearch::AddRecentSearch(std::shared_ptr<RecentSearchesRepository> repository,
                                 std::shared_ptr<const AppLogger> logger)
    : UseCase(std::move(logger), QStringLiteral("AddRecentSearch")), m_repository(std::move(repository)) {}
QCoro::Task<Result<QStringList>> AddRecentSearch::execute(std::optional<QString> text) {
    // Missing or blank text falls through to a plain read, so the caller still gets the current
    // list and nothing is saved. The text is passed on untrimmed, as withTerm trims it.
    if (text && !text->trimmed().isEmpty()) return m_repository->recordRecentSearch(*text);
    return m_repository->readRecentSearches();
}

}  // namespace brevlin
