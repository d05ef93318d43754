/*
 * Turns raw backend answers and row events into typed results for the sender and the receiver.
 * One-shot calls go from a use case to the repository and on to the data source, and the JSON that
 * comes back is checked before a record is built from it. The row streams share watch(), which
 * applies a selector to each event and stops at the first failure. Detailed error text goes to the
 * log, while callers get a short message naming what failed.
 */
#include "app/collections/remoteplay/RemotePlayRepository.h"

#include <QTimer>
#include <cmath>

namespace brevlin {

namespace {

const QString kStreamFailed = QStringLiteral("Play on TV stream failed");

}  // namespace

// Splits the detail from what the caller sees: context "Failed to list TVs" with error "timeout"
// logs "Failed to list TVs: timeout" but returns only "Failed to list TVs". For a missing session
// the log line still names the context, though the returned message does not.
Failure mapRemotePlayFailure(const AppLogger &logger, const RemotePlayError &error, const QString &context) {
    logger.logError(context + QStringLiteral(": ") + error.message, RemotePlayRepository::kTag);
    return Failure{error.kind == RemotePlayErrorKind::signInRequired ? RemotePlayRepository::kSignInRequired : context};
}

Failure RemotePlayRepository::mapFailure(const RemotePlayError &error, const QString &context) const {
    return mapRemotePlayFailure(*m_logger, error, context);
}

QCoro::Task<Result<RemotePlaySendResult>> RemotePlayRepository::send(RemotePlayRequest request, QString targetDeviceId) {
    const QString context = QStringLiteral("Failed to send the command");
    auto answer = co_await m_source->send(targetDeviceId, request.toJson());
    if (!answer.isSuccess()) co_return Result<RemotePlaySendResult>::failure(mapFailure(answer.failure(), context));
    const Json &id = answer.value().value("id", Json());
    // A missing or null id is accepted and leaves commandId empty, since the outcome can stand
    // without one; an id of another type, such as a number, fails the whole send.
    if (!id.is_null() && !id.is_string())
        co_return Result<RemotePlaySendResult>::failure(mapFailure(RemotePlayError::other(QStringLiteral("the command id is not a text")), context));
    co_return resultSuccess(RemotePlaySendResult{sendOutcomeOf(answer.value().value("status", Json())), jsonOptString(answer.value(), "id")});
}

QCoro::Task<Result<std::vector<PlaybackTarget>>> RemotePlayRepository::listTargets() {
    const QString context = QStringLiteral("Failed to list TVs");
    auto answer = co_await m_source->listTargets();
    if (!answer.isSuccess()) co_return Result<std::vector<PlaybackTarget>>::failure(mapFailure(answer.failure(), context));
    auto targets = readPlaybackTargets(answer.value());
    // The call succeeded but its list can still be unreadable; that failure gets the same context,
    // so callers see one message for both cases.
    if (!targets.isSuccess()) co_return Result<std::vector<PlaybackTarget>>::failure(mapFailure(targets.failure(), context));
    co_return resultSuccess(std::move(targets).value());
}

QCoro::Task<Result<RemotePlayClaim>> RemotePlayRepository::claim(std::optional<QString> commandId) {
    const QString context = QStringLiteral("Failed to claim the command");
    auto answer = co_await m_source->claim(commandId);
    if (!answer.isSuccess()) co_return Result<RemotePlayClaim>::failure(mapFailure(answer.failure(), context));
    const Json &body = answer.value();
    // Another status, or none at all, is a success with an empty claim: having nothing to claim is
    // not an error, and the receiver just becomes free again.
    if (body.value("status", Json()) != "claimed") co_return resultSuccess(RemotePlayClaim{});
    auto request = RemotePlayRequest::fromJson(body.value("payload", Json()));
    if (!request.isSuccess()) co_return Result<RemotePlayClaim>::failure(mapFailure(RemotePlayError::other(request.failure().message), context));
    const auto id = jsonOptString(body, "id");
    // Here the payload was read without an error but yielded no request, or the command has no id
    // to acknowledge later. The message is returned directly instead of through mapFailure, so
    // this method does not log it.
    if (!request.value() || !id) co_return resultFailure(QStringLiteral("The command is not understood by this build"));
    // A number of milliseconds no duration can hold counts as no age, like null.
    const Json &ageMs = body.value("age_ms", Json());
    std::chrono::milliseconds age{0};
    if (ageMs.is_number()) {
        const double ms = std::trunc(ageMs.get<double>());
        // The range is checked before the cast because converting a double that does not fit in
        // int64_t is undefined behaviour. 1500.7 becomes 1500 ms, while 1e16 leaves the age at 0;
        // a negative number within range stays negative.
        if (std::isfinite(ms) && std::abs(ms) < 9.0e15) age = std::chrono::milliseconds(static_cast<int64_t>(ms));
    }
    co_return resultSuccess(RemotePlayClaim{ClaimedRemotePlayCommand{*id, *request.value(), age}});
}

// The reason comes before the flag here, while the data source takes the flag first; keep the two
// orders apart when changing a call.
QCoro::Task<Result<bool>> RemotePlayRepository::ack(QString id, std::optional<QString> reason, bool started) {
    auto answer = co_await m_source->ack(id, started, reason);
    if (!answer.isSuccess()) co_return Result<bool>::failure(mapFailure(answer.failure(), QStringLiteral("Failed to report the outcome")));
    // A readable answer with a status other than "ok" is a success holding false; a failure means
    // the call itself did not go through.
    co_return resultSuccess(answer.value().value("status", Json()) == "ok");
}

// Shared engine of the three streams: open starts the row stream with the callback built here, and
// select turns an event's rows into a value, none or a failure. open is used only during this
// call, and the callback holds the logger instead of the repository, so a running stream does not
// reach back into this object.
template <typename T>
Subscription RemotePlayRepository::watch(std::function<Subscription(RemotePlayDataSource::RowListener)> open,
                                         std::function<RemotePlayResult<std::optional<T>>(const Json &)> select, Listener<T> listener) {
    // Shared by the row callback, the deferred cancel and the returned subscription, so whichever
    // ends the stream first is seen by the others.
    struct State {
        bool ended = false;
        Subscription rows;
    };
    auto state = std::make_shared<State>();
    state->rows = open([state, logger = m_logger, select, listener](const RemotePlayResult<Json> &event) {
        // Drops events that still arrive between the end of the stream and the cancelling of its
        // rows.
        if (state->ended) return;
        RemotePlayResult<std::optional<T>> picked =
            event.isSuccess() ? select(event.value()) : RemotePlayResult<std::optional<T>>::failure(event.failure());
        if (picked.isSuccess()) {
            if (picked.value()) listener(Result<T>::success(*picked.value()));
            return;
        }
        // Set before the listener runs, so an event arriving while it handles the failure is not
        // delivered after that failure.
        state->ended = true;
        listener(Result<T>::failure(mapRemotePlayFailure(*logger, picked.failure(), kStreamFailed)));
        // Ends the row stream outside the listener that is delivering this event.
        QTimer::singleShot(0, [state] { state->rows.cancel(); });
    });
    // Marking the end first silences the listener even if cancelling the rows lets another event
    // through.
    return Subscription([state] {
        state->ended = true;
        state->rows.cancel();
    });
}

Subscription RemotePlayRepository::commandStatus(QString commandId, Listener<RemotePlayCommandUpdate> listener) {
    // Unlike the two id streams below, this selector can itself fail on rows it cannot read, and
    // that ends the stream just as a transport error does.
    return watch<RemotePlayCommandUpdate>(
        [this, commandId](RemotePlayDataSource::RowListener l) { return m_source->commandStatusStream(commandId, std::move(l)); },
        [commandId](const Json &rows) { return selectCommandUpdate(rows, commandId); }, std::move(listener));
}

Subscription RemotePlayRepository::newestOnlineEvent(Listener<QString> listener) {
    // The selected id is wrapped as a success, so only a failure from the row stream can end this
    // watch; rows that give no id are passed over silently.
    return watch<QString>([this](RemotePlayDataSource::RowListener l) { return m_source->deviceOnlineEventsStream(std::move(l)); },
                          [](const Json &rows) { return RemotePlayResult<std::optional<QString>>::success(latestRowId(rows)); },
                          std::move(listener));
}

Subscription RemotePlayRepository::newestPendingCommand(Listener<QString> listener) {
    return watch<QString>([this](RemotePlayDataSource::RowListener l) { return m_source->pendingCommandsStream(std::move(l)); },
                          [](const Json &rows) { return RemotePlayResult<std::optional<QString>>::success(newestPendingCommandId(rows)); },
                          std::move(listener));
}

// ---- use cases -----------------------------------------------------------------------------------

QCoro::Task<Result<RemotePlaySendResult>> SendRemotePlay::execute(std::optional<RemotePlaySendParams> params) {
    // Missing params are refused before the repository is reached, so no command is queued.
    if (!params) co_return resultFailure(QStringLiteral("Command params are required"));
    auto sent = co_await m_repository->send(params->request, params->targetDeviceId);
    co_return sent;
}

QCoro::Task<Result<std::vector<PlaybackTarget>>> ListPlaybackTargets::execute(NoParams) {
    auto targets = co_await m_repository->listTargets();
    co_return targets;
}

QCoro::Task<Result<RemotePlayClaim>> ClaimRemotePlay::execute(std::optional<QString> commandId) {
    // An absent id is passed on, not refused as absent params are in the send and ack use cases,
    // because it asks for the newest pending command.
    auto claim = co_await m_repository->claim(commandId);
    co_return claim;
}

QCoro::Task<Result<bool>> AckRemotePlay::execute(std::optional<RemotePlayAckParams> params) {
    if (!params) co_return resultFailure(QStringLiteral("Ack params are required"));
    auto acked = co_await m_repository->ack(params->id, params->reason, params->started);
    co_return acked;
}

Subscription RemotePlayWatches::watchCommandStatus(std::optional<QString> commandId,
                                                   RemotePlayRepository::Listener<RemotePlayCommandUpdate> listener) {
    if (!commandId) {
        auto alive = std::make_shared<bool>(true);
        // Reported from the event loop so the caller already holds its subscription when the
        // failure arrives. Cancelling before then clears the shared flag, and the listener is not
        // called.
        QTimer::singleShot(0, [alive, listener] {
            if (*alive) listener(Result<RemotePlayCommandUpdate>::failure(Failure{QStringLiteral("Command id is required")}));
        });
        return Subscription([alive] { *alive = false; });
    }
    return m_repository->commandStatus(*commandId, std::move(listener));
}

Subscription RemotePlayWatches::watchDeviceOnlineEvents(RemotePlayRepository::Listener<QString> listener) {
    return m_repository->newestOnlineEvent(std::move(listener));
}

Subscription RemotePlayWatches::watchPendingCommands(RemotePlayRepository::Listener<QString> listener) {
    return m_repository->newestPendingCommand(std::move(listener));
}

}  // namespace brevlin
