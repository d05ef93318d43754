/*
 * Wraps single operations of the content repository as use cases with one required argument.
 * ContentUseCase::execute checks the argument and passes the bare value to run, which each
 * concrete class overrides with a call to the repository. Apart from ClearAccountCache, the
 * overrides are plain functions that return the repository's task as it is, so its result and its
 * exceptions come out where execute awaits it. The use cases share the repository and keep no
 * state between calls.
 */
#pragma once
// The use cases through which screens and the player reach the content repository. Each takes
// one argument that may be missing; a missing one fails at once with the use case's own text and
// touches nothing. (The account checks' use cases, GetServerInfo and ResolveSourceEndpoint, live
// with the accounts.)

#include "app/core/UseCase.h"
#include "app/library/catalog/ContentRepository.h"

#include <optional>

namespace brevlin {

// A use case over the repository whose argument is required.
template <typename In, typename Out>
class ContentUseCase : public UseCase<std::optional<In>, Out> {
public:
    // The type name and the logger go to the base class; the repository and the text for a missing
    // argument stay here. The repository must not be null, since repo() dereferences it unchecked.
    ContentUseCase(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger, QString typeName,
                   QString missingText)
        : UseCase<std::optional<In>, Out>(std::move(logger), std::move(typeName)),
          m_repo(std::move(repo)),
          m_missing(std::move(missingText)) {}

protected:
    QCoro::Task<Result<Out>> execute(std::optional<In> params) override {
        // Returns before run is called, so an override can rely on having a value and needs no
        // check of its own.
        if (!params) co_return Result<Out>::failure(Failure{m_missing});
        auto task = run(std::move(*params));
        co_return co_await task;
    }
    // Takes its argument by value, so an override may move from it.
    virtual QCoro::Task<Result<Out>> run(In params) = 0;
    ContentRepository &repo() { return *m_repo; }

private:
    std::shared_ptr<ContentRepository> m_repo;
    QString m_missing;
};

// Shared by the four use cases that load or refresh an account's catalogue. ClearAccountCache has
// its own, slightly different wording.
inline const QString kAccountInfoRequired = QStringLiteral("Account info is required");

class LoadCatalogue final : public ContentUseCase<AccountCredentials, CatalogSnapshot> {
public:
    LoadCatalogue(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("LoadCatalogue"), kAccountInfoRequired) {}

protected:
    // Differs from RefreshCatalogue only in the flag, which is false here and true there; both go
    // through the same sync.
    QCoro::Task<Result<CatalogSnapshot>> run(AccountCredentials c) override { return repo().syncCatalogue(std::move(c), false); }
};

class RefreshCatalogue final : public ContentUseCase<AccountCredentials, CatalogSnapshot> {
public:
    RefreshCatalogue(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("RefreshCatalogue"), kAccountInfoRequired) {}

protected:
    QCoro::Task<Result<CatalogSnapshot>> run(AccountCredentials c) override { return repo().syncCatalogue(std::move(c), true); }
};

class LoadCachedCatalogue final : public ContentUseCase<AccountCredentials, CatalogSnapshot> {
public:
    LoadCachedCatalogue(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("LoadCachedCatalogue"), kAccountInfoRequired) {}

    // In two steps, with home's first screen handed over first (ContentRepository).
    QCoro::Task<Result<CatalogSnapshot>> callInSteps(AccountCredentials c, std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen) {
        // Goes straight to the repository and not through execute, so the missing-argument check
        // is not involved; the parameter type already demands credentials. The callback is a
        // coroutine that receives a snapshot of its own, apart from the result returned at the
        // end.
        return repo().readCachedCatalogue(std::move(c), std::move(firstScreen));
    }

protected:
    // The same read as in callInSteps, without a callback: the caller gets only the final result.
    QCoro::Task<Result<CatalogSnapshot>> run(AccountCredentials c) override { return repo().readCachedCatalogue(std::move(c)); }
};

class LoadCachedCategories final : public ContentUseCase<AccountCredentials, CatalogCategories> {
public:
    LoadCachedCategories(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("LoadCachedCategories"), kAccountInfoRequired) {}

protected:
    QCoro::Task<Result<CatalogCategories>> run(AccountCredentials c) override { return repo().readCachedCategories(std::move(c)); }
};

// Answers true; an error of the clearing is logged ("Error clearing cache: <error>") and fails
// with "Error clearing cache".
class ClearAccountCache final : public ContentUseCase<AccountCredentials, bool> {
public:
    // The base is initialised before m_logger, so repo and logger are copied into it. Moving the
    // logger there would leave m_logger null, and run needs it to report an error.
    ClearAccountCache(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(repo, logger, QStringLiteral("ClearAccountCache"), QStringLiteral("Account info required")),
          m_logger(std::move(logger)) {}

protected:
    // Defined in the .cpp file as a coroutine, because it has to catch what the awaited clearing
    // throws.
    QCoro::Task<Result<bool>> run(AccountCredentials c) override;

private:
    std::shared_ptr<const AppLogger> m_logger;
};

class GetMovieDetails final : public ContentUseCase<ItemDetailsRequest, Movie> {
public:
    GetMovieDetails(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("GetMovieDetails"), QStringLiteral("Movie ID is required")) {}

protected:
    // Only the credentials are moved out of the request; the id is a separate member and still
    // intact when it is passed.
    QCoro::Task<Result<Movie>> run(ItemDetailsRequest r) override { return repo().vodDetails(std::move(r.credentials), r.id); }
};

class GetSeriesDetails final : public ContentUseCase<ItemDetailsRequest, Series> {
public:
    GetSeriesDetails(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("GetSeriesDetails"), QStringLiteral("Series ID is required")) {}

protected:
    QCoro::Task<Result<Series>> run(ItemDetailsRequest r) override { return repo().seriesDetails(std::move(r.credentials), r.id); }
};

class GetStreamSource final : public ContentUseCase<StreamLinkRequest, StreamLink> {
public:
    GetStreamSource(std::shared_ptr<ContentRepository> repo, std::shared_ptr<const AppLogger> logger)
        : ContentUseCase(std::move(repo), std::move(logger), QStringLiteral("GetStreamSource"),
                         QStringLiteral("Stream source params are required")) {}

protected:
    // The request is handed on whole, unlike the details requests, which are split into
    // credentials and id.
    QCoro::Task<Result<StreamLink>> run(StreamLinkRequest r) override { return repo().streamLink(std::move(r)); }
};

}  // namespace brevlin
