#pragma once
// Fetching and caching the remote runtime configuration.
// - AppConfigDataSource calls "get_app_runtime_config" (platform, build, version), bounded to
//   6 s whatever the backend client does, and watches the tables "app_config" and
//   "app_releases".
// - RemoteConfigStore keeps the last good reply, when it came, the dismissed announcement and
//   the skipped update build in protected storage.
// - RemoteConfigRepository fetches ("Failed to load remote config" on any error), caches the raw
//   reply without waiting, and reads the cache back (a damaged cache is no cache).

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/core/UseCase.h"
#include "app/core/seams/BackendAccess.h"
#include "app/core/seams/ProtectedStorage.h"
#include "app/frame/config/RemoteConfigEnvelope.h"

#include <memory>
#include <stdexcept>

namespace brevlin {

class RemoteConfigShapeError : public std::runtime_error {
public:
    RemoteConfigShapeError() : std::runtime_error("get_app_runtime_config returned an unexpected shape") {}
};

// The operating system the program reports ("windows" on Windows, "linux" here).
QString operatingSystemName();

class AppConfigDataSource {
public:
    static constexpr std::chrono::milliseconds kTimeout{6000};
    struct Reply {
        RemoteConfigEnvelope envelope;
        Json raw;
    };
    AppConfigDataSource(std::shared_ptr<BackendAccess> backend, std::shared_ptr<Clock> clock = systemClock(),
                        std::chrono::milliseconds timeout = kTimeout)
        : m_backend(std::move(backend)), m_clock(std::move(clock)), m_timeout(timeout) {}

    // Throws on a failed call, a time-out or a reply that is not an object.
    QCoro::Task<Reply> requestRuntimeConfig();
    // Calls onChange for every change of either table; dropping the subscription ends both.
    [[nodiscard]] Subscription watchConfigTables(std::function<void()> onChange);

private:
    std::shared_ptr<BackendAccess> m_backend;
    std::shared_ptr<Clock> m_clock;
    std::chrono::milliseconds m_timeout;
};

class RemoteConfigStore {
public:
    explicit RemoteConfigStore(std::shared_ptr<ProtectedStorage> storage) : m_storage(std::move(storage)) {}
    QCoro::Task<std::optional<QString>> read(QString key);  // none when absent or unreadable
    QCoro::Task<bool> write(QString key, QString value);

    static const QString kCachedEnvelope;
    static const QString kCachedEnvelopeFetchedAt;
    static const QString kAnnouncementSeen;
    static const QString kUpdateSkippedBuild;

private:
    std::shared_ptr<ProtectedStorage> m_storage;
};

class RemoteConfigRepository {
public:
    RemoteConfigRepository(std::shared_ptr<AppConfigDataSource> source, std::shared_ptr<const AppLogger> logger,
                           std::shared_ptr<RemoteConfigStore> store, std::shared_ptr<Clock> clock = systemClock())
        : m_source(std::move(source)), m_logger(std::move(logger)), m_store(std::move(store)), m_clock(std::move(clock)) {}

    QCoro::Task<Result<RemoteConfigEnvelope>> fetchRemoteConfig();
    QCoro::Task<void> cacheEnvelope(Json raw);
    QCoro::Task<std::optional<RemoteConfigEnvelope>> readCachedEnvelope();
    AppConfigDataSource &source() { return *m_source; }
    RemoteConfigStore &store() { return *m_store; }

private:
    std::shared_ptr<AppConfigDataSource> m_source;
    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<RemoteConfigStore> m_store;
    std::shared_ptr<Clock> m_clock;
};

class FetchRemoteConfig final : public UseCase<NoParams, RemoteConfigEnvelope> {
public:
    FetchRemoteConfig(std::shared_ptr<RemoteConfigRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("FetchRemoteConfig")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<RemoteConfigEnvelope>> execute(NoParams) override { return m_repository->fetchRemoteConfig(); }

private:
    std::shared_ptr<RemoteConfigRepository> m_repository;
};

}  // namespace brevlin
