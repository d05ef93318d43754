#pragma once
// Play-on-TV over the backend: the sender queues a command for one of the user's devices
// ("send_remote_play"), the target claims it ("claim_remote_play") and reports whether it started
// ("ack_remote_play"); both follow the command rows of "remote_play_commands" in realtime, and
// senders refresh their device list ("list_playback_targets") when "device_online_events" moves.
// This file holds the records that come back, the row selectors and the data source; every call
// carries this installation's device id.

#include "app/collections/remoteplay/RemotePlayRequest.h"
#include "app/core/DateTime.h"
#include "app/core/seams/DeviceId.h"
#include "platform/backend/BackendClient.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace brevlin {

struct PlaybackTarget {
    QString deviceId;
    DateTime lastSeenAt;
    std::optional<QString> os;
    bool operator==(const PlaybackTarget &) const = default;
};

struct RemotePlaySendResult {
    RemotePlaySendOutcome outcome = RemotePlaySendOutcome::invalid;
    std::optional<QString> commandId;
    bool operator==(const RemotePlaySendResult &) const = default;
};

struct RemotePlayCommandUpdate {
    QString id;
    RemotePlayStatus status = RemotePlayStatus::unknown;
    std::optional<QString> failureReason;
    bool operator==(const RemotePlayCommandUpdate &) const = default;
};

struct ClaimedRemotePlayCommand {
    QString id;
    RemotePlayRequest request;
    std::chrono::milliseconds age{0};
    bool operator==(const ClaimedRemotePlayCommand &) const = default;
};

struct RemotePlayClaim {
    std::optional<ClaimedRemotePlayCommand> command;  // none: nothing was claimed
    bool operator==(const RemotePlayClaim &) const = default;
};

struct RemotePlaySendParams {
    QString targetDeviceId;
    RemotePlayRequest request;
};

struct RemotePlayAckParams {
    QString id;
    bool started = false;
    std::optional<QString> reason;
};

// Failure reasons of a failed command that the sender tells apart.
namespace RemotePlayReason {
inline const QString limitReached = QStringLiteral("limit_reached");
inline const QString notFound = QStringLiteral("not_found");
inline const QString accountNotFound = QStringLiteral("account_not_found");
inline const QString disabled = QStringLiteral("disabled");
}  // namespace RemotePlayReason

enum class RemotePlayErrorKind { signInRequired, other };

struct RemotePlayError : Failure {
    RemotePlayErrorKind kind = RemotePlayErrorKind::other;
    static RemotePlayError signInRequired() { return RemotePlayError{{QStringLiteral("No signed-in session")}, RemotePlayErrorKind::signInRequired}; }
    static RemotePlayError other(QString text) { return RemotePlayError{{std::move(text)}, RemotePlayErrorKind::other}; }
};

template <typename T>
using RemotePlayResult = Result<T, RemotePlayError>;

// ---- reading answers and rows (each fails on a shape it cannot read) ---------------------------
RemotePlaySendOutcome sendOutcomeOf(const Json &status);
RemotePlayStatus remotePlayStatusOf(const Json &status);
// Elements that are not objects fail the list; elements without a device id or a readable time
// are skipped.
RemotePlayResult<std::vector<PlaybackTarget>> readPlaybackTargets(const Json &answer);

// ---- selectors over the rows of a watched table (none: nothing to emit) -----------------------
RemotePlayResult<std::optional<RemotePlayCommandUpdate>> selectCommandUpdate(const Json &rows, const QString &commandId);
// The id of the row created last, times compared as instants (rows whose time does not parse
// come before every row whose time does).
std::optional<QString> latestRowId(const Json &rows);
std::optional<QString> newestPendingCommandId(const Json &rows);

// The watched tables (each event carries every matching row).
RowStreamSpec commandStatusSpec(const QString &commandId);
RowStreamSpec pendingCommandsSpec(const QString &deviceId);
RowStreamSpec deviceOnlineEventsSpec(const QString &userId);

class RemotePlayDataSource {
public:
    using ClientGetter = std::function<std::shared_ptr<BackendClient>()>;
    using RowListener = std::function<void(const RemotePlayResult<Json> &)>;

    RemotePlayDataSource(ClientGetter client, std::shared_ptr<DeviceIdProvider> deviceIds)
        : m_client(std::move(client)), m_deviceIds(std::move(deviceIds)) {}
    virtual ~RemotePlayDataSource() = default;

    virtual QCoro::Task<RemotePlayResult<Json>> send(QString targetDeviceId, Json payload);
    virtual QCoro::Task<RemotePlayResult<Json>> listTargets();
    virtual QCoro::Task<RemotePlayResult<Json>> claim(std::optional<QString> commandId);
    virtual QCoro::Task<RemotePlayResult<Json>> ack(QString id, bool started, std::optional<QString> reason);

    // Row streams; a stream that cannot start (no session, no user, no device id) reports that
    // once through the listener, after the call returns.
    [[nodiscard]] virtual Subscription commandStatusStream(QString commandId, RowListener listener);
    [[nodiscard]] virtual Subscription pendingCommandsStream(RowListener listener);
    [[nodiscard]] virtual Subscription deviceOnlineEventsStream(RowListener listener);

protected:
    RemotePlayDataSource() = default;

private:
    QCoro::Task<RemotePlayResult<Json>> call(QString procedure, Json params, bool expectList = false);
    QCoro::Task<RemotePlayResult<Json>> callAsDevice(QString procedure, std::function<Json(const QString &deviceId)> params);
    Subscription stream(std::function<QCoro::Task<RemotePlayResult<RowStreamSpec>>()> rows, RowListener listener);

    ClientGetter m_client;
    std::shared_ptr<DeviceIdProvider> m_deviceIds;
};

}  // namespace brevlin
