#pragma once
// The recent-search list of the search screens, kept in the "RecentSearches" preference store.
//
// RecentSearchesStore runs every read-modify-write (record, remove, clear) through one queue, so
// overlapping calls from the search field and the search page lose no term. Its errors propagate;
// RecentSearchesRepository turns them into failures "Recent searches <word> failed" and logs the
// cause as "Recent searches <word> failed: <error>".

#include "app/boxstore/storage/PreferenceStore.h"
#include "app/boxstore/storage/RecentSearches.h"
#include "app/core/SerialQueue.h"
#include "app/core/AppLogger.h"
#include "app/core/Result.h"
#include "app/core/UseCase.h"

#include <memory>

namespace brevlin {

class RecentSearchesStore {
public:
    static inline const QString kBoxName = QStringLiteral("RecentSearches");

    explicit RecentSearchesStore(std::shared_ptr<PreferenceStore<RecentSearches>> store);

    // None stored reads as the empty list.
    QCoro::Task<RecentSearches> read();
    QCoro::Task<RecentSearches> record(QString term);
    QCoro::Task<RecentSearches> removeRecentSearch(QString term);
    QCoro::Task<RecentSearches> clear();

private:
    QCoro::Task<RecentSearches> readNow();
    QCoro::Task<RecentSearches> change(std::function<RecentSearches(const RecentSearches &)> edit);

    std::shared_ptr<PreferenceStore<RecentSearches>> m_store;
    SerialQueue m_queue;
};

class RecentSearchesRepository {
public:
    static inline const QString kTag = QStringLiteral("RecentSearchesRepository");

    RecentSearchesRepository(std::shared_ptr<RecentSearchesStore> store, std::shared_ptr<const AppLogger> logger);

    QCoro::Task<Result<QStringList>> readRecentSearches();
    QCoro::Task<Result<QStringList>> recordRecentSearch(QString term);
    QCoro::Task<Result<QStringList>> clearRecentSearchesStore();

private:
    QCoro::Task<Result<QStringList>> guarded(QString word, QCoro::Task<RecentSearches> operation);

    std::shared_ptr<RecentSearchesStore> m_store;
    std::shared_ptr<const AppLogger> m_logger;
};

class GetRecentSearches final : public UseCase<NoParams, QStringList> {
public:
    GetRecentSearches(std::shared_ptr<RecentSearchesRepository> repository, std::shared_ptr<const AppLogger> logger);

protected:
    QCoro::Task<Result<QStringList>> execute(NoParams) override;

private:
    std::shared_ptr<RecentSearchesRepository> m_repository;
};

class ClearRecentSearchHistory final : public UseCase<NoParams, QStringList> {
public:
    ClearRecentSearchHistory(std::shared_ptr<RecentSearchesRepository> repository,
                             std::shared_ptr<const AppLogger> logger);

protected:
    QCoro::Task<Result<QStringList>> execute(NoParams) override;

private:
    std::shared_ptr<RecentSearchesRepository> m_repository;
};

// Records the text when it is not blank; otherwise only reads.
class AddRecentSearch final : public UseCase<std::optional<QString>, QStringList> {
public:
    AddRecentSearch(std::shared_ptr<RecentSearchesRepository> repository, std::shared_ptr<const AppLogger> logger);

protected:
    QCoro::Task<Result<QStringList>> execute(std::optional<QString> text) override;

private:
    std::shared_ptr<RecentSearchesRepository> m_repository;
};

}  // namespace brevlin
