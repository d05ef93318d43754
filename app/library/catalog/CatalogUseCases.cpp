/*
 * Clears one account's cached catalogue and turns an exception from the repository into a logged
 * line and a fixed failure text, so callers receive a Result instead of a throw.
 */
#include "app/library/catalog/CatalogUseCases.h"

namespace brevlin {

QCoro::Task<Result<bool>> ClearAccountCache::run(AccountCredentials credentials) {
    try {
        auto task = repo().clearCatalogueCache(std::move(credentials));
        co_await task;
        co_return Result<bool>::success(true);
    } catch (...) {
        m_logger->logError(QStringLiteral("Error clearing cache: ") + errorText(std::current_exception()),
                           QStringLiteral("ClearAccountCache"));
    }
    co_return Result<bool>::failure(Failure{QStringLiteral("Error clearing cache")});
}

}  // namespace brevlin
