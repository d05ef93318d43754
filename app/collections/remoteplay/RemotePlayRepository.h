#pragma once
// Play-on-TV as results: the repository over the data source (every failure logged and named
// by what failed, "You need to sign in" without a session), the row streams as streams of
// results, and the use cases the sender and the receiver call.

#include "app/collections/remoteplay/RemotePlayProtocol.h"
#include "app/core/AppLogger.h"
#include "app/core/UseCase.h"

namespace brevlin {

// Logs "<context>: <error>" and names the failure by the context ("You need to sign in" without a
// session).
Failure mapRemotePlayFailure(const AppLogger &logger, const RemotePlayError &error, const QString &context);

class RemotePlayRepository {
public:
    static inline const QString kTag = QStringLiteral("RemotePlayRepository");
    static inline const QString kSignInRequired = QStringLiteral("You need to sign in");

    RemotePlayRepository(std::shared_ptr<RemotePlayDataSource> source, std::shared_ptr<const AppLogger> logger)
        : m_source(std::move(source)), m_logger(std::move(logger)) {}
    virtual ~RemotePlayRepository() = default;

    virtual QCoro::Task<Result<RemotePlaySendResult>> send(RemotePlayRequest request, QString targetDeviceId);
    virtual QCoro::Task<Result<std::vector<PlaybackTarget>>> listTargets();
    virtual QCoro::Task<Result<RemotePlayClaim>> claim(std::optional<QString> commandId);
    virtual QCoro::Task<Result<bool>> ack(QString id, std::optional<QString> reason, bool started);

    // Each event's selection is emitted as a success (none emits nothing); the first error is
    // emitted once as a failure and ends the stream.
    template <typename T>
    using Listener = std::function<void(const Result<T> &)>;
    [[nodiscard]] virtual Subscription commandStatus(QString commandId, Listener<RemotePlayCommandUpdate> listener);
    [[nodiscard]] virtual Subscription newestOnlineEvent(Listener<QString> listener);
    [[nodiscard]] virtual Subscription newestPendingCommand(Listener<QString> listener);

    Failure mapFailure(const RemotePlayError &error, const QString &context) const;

protected:
    RemotePlayRepository() = default;

private:
    template <typename T>
    Subscription watch(std::function<Subscription(RemotePlayDataSource::RowListener)> open,
                       std::function<RemotePlayResult<std::optional<T>>(const Json &)> select, Listener<T> listener);

    std::shared_ptr<RemotePlayDataSource> m_source;
    std::shared_ptr<const AppLogger> m_logger;
};

// ---- use cases -----------------------------------------------------------------------------------

class SendRemotePlay final : public UseCase<std::optional<RemotePlaySendParams>, RemotePlaySendResult> {
public:
    SendRemotePlay(std::shared_ptr<RemotePlayRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("SendRemotePlay")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<RemotePlaySendResult>> execute(std::optional<RemotePlaySendParams> params) override;

private:
    std::shared_ptr<RemotePlayRepository> m_repository;
};

class ListPlaybackTargets final : public UseCase<NoParams, std::vector<PlaybackTarget>> {
public:
    ListPlaybackTargets(std::shared_ptr<RemotePlayRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("ListPlaybackTargets")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<std::vector<PlaybackTarget>>> execute(NoParams) override;

private:
    std::shared_ptr<RemotePlayRepository> m_repository;
};

class ClaimRemotePlay final : public UseCase<std::optional<QString>, RemotePlayClaim> {
public:
    ClaimRemotePlay(std::shared_ptr<RemotePlayRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("ClaimRemotePlay")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<RemotePlayClaim>> execute(std::optional<QString> commandId) override;

private:
    std::shared_ptr<RemotePlayRepository> m_repository;
};

class AckRemotePlay final : public UseCase<std::optional<RemotePlayAckParams>, bool> {
public:
    AckRemotePlay(std::shared_ptr<RemotePlayRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("AckRemotePlay")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<bool>> execute(std::optional<RemotePlayAckParams> params) override;

private:
    std::shared_ptr<RemotePlayRepository> m_repository;
};

// The three watch use cases: streams of results over the repository's streams.
class RemotePlayWatches {
public:
    explicit RemotePlayWatches(std::shared_ptr<RemotePlayRepository> repository) : m_repository(std::move(repository)) {}

    // Without an id: the one failure "Command id is required", then the end.
    [[nodiscard]] Subscription watchCommandStatus(std::optional<QString> commandId,
                                                  RemotePlayRepository::Listener<RemotePlayCommandUpdate> listener);
    [[nodiscard]] Subscription watchDeviceOnlineEvents(RemotePlayRepository::Listener<QString> listener);
    [[nodiscard]] Subscription watchPendingCommands(RemotePlayRepository::Listener<QString> listener);

private:
    std::shared_ptr<RemotePlayRepository> m_repository;
};

}  // namespace brevlin
