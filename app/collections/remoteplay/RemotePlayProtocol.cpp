/*
 * Translates between the backend's JSON and the remote play types, and makes the procedure calls
 * and row subscriptions behind them. The free functions are readers that hold no state: they pick
 * outcomes, targets and command ids out of raw Json. The data source methods check for a session,
 * add this device's id where a procedure needs it and return the body as Json, leaving its content
 * to those readers. Live rows pass through stream(), which first works out what to follow and then
 * forwards events until the returned Subscription is cancelled.
 */
#include "app/collections/remoteplay/RemotePlayProtocol.h"

#include <QPointer>
#include <QTimer>

namespace brevlin {

namespace {

const QString kCommands = QStringLiteral("remote_play_commands");

// A missing time and one that cannot be parsed both come back as none, so callers treat them
// alike.
std::optional<DateTime> timeOf(const Json &row, const char *key) {
    const auto text = jsonOptString(row, key);
    return text ? DateTime::parseIso(*text, true) : std::nullopt;
}

// The id of the newest row among those `keep` accepts; rows without a readable time lose to any
// row with one, and among themselves the first one wins.
std::optional<QString> newestId(const Json &rows, const std::function<bool(const Json &)> &keep) {
    if (!rows.is_array()) return std::nullopt;
    std::optional<QString> best;
    std::optional<DateTime> bestTime;
    for (const Json &row : rows) {
        // The object check comes first because Json's value() throws on anything else, and `keep`
        // may call it.
        if (!row.is_object() || !keep(row)) continue;
        const auto id = jsonOptString(row, "id");
        // The id is the result, so a row without one cannot win even if it is the newest.
        if (!id) continue;
        const auto at = timeOf(row, "created_at");
        // For rows A (no time), B (10:00), C (09:00) and D (10:00): A is taken as the first, B
        // replaces it because A has no time, C is older, and D only ties, so B is returned.
        const bool newer = !best || (at && (!bestTime || bestTime->microsSinceEpoch() < at->microsSinceEpoch()));
        if (newer) {
            best = id;
            // Stored even when absent: an empty bestTime beside a set best is what lets the next
            // row with a time take over.
            bestTime = at;
        }
    }
    return best;
}

}  // namespace

// Texts are compared exactly, so a different case, an unknown word and a value that is no string
// all end as invalid.
RemotePlaySendOutcome sendOutcomeOf(const Json &status) {
    static const std::pair<const char *, RemotePlaySendOutcome> table[] = {
        {"sent", RemotePlaySendOutcome::sent},           {"disabled", RemotePlaySendOutcome::disabled},
        {"no_target", RemotePlaySendOutcome::noTarget},  {"invalid_account", RemotePlaySendOutcome::invalidAccount},
        {"rate_limited", RemotePlaySendOutcome::rateLimited},
    };
    if (status.is_string())
        for (const auto &[text, outcome] : table)
            if (status.get<std::string>() == text) return outcome;
    return RemotePlaySendOutcome::invalid;
}

RemotePlayStatus remotePlayStatusOf(const Json &status) {
    // get<std::string>() throws on other JSON types, hence the check; a name outside the enum
    // falls back to unknown.
    return status.is_string() ? fromNameOr(fromStd(status.get<std::string>()), RemotePlayStatus::unknown) : RemotePlayStatus::unknown;
}

// A wrong shape fails the whole answer, while a target lacking a usable id or time is just left
// out. Three objects of which one has no last_seen_at give two targets; two objects and a number
// give a failure.
RemotePlayResult<std::vector<PlaybackTarget>> readPlaybackTargets(const Json &answer) {
    using Out = RemotePlayResult<std::vector<PlaybackTarget>>;
    if (answer.is_null()) return Out::success({});
    if (!answer.is_array()) return Out::failure(RemotePlayError::other(QStringLiteral("the target list is not a list")));
    std::vector<PlaybackTarget> targets;
    for (const Json &element : answer) {
        if (!element.is_object()) return Out::failure(RemotePlayError::other(QStringLiteral("a target is not an object")));
        // value() returns a new Json whose life the reference extends; a missing key reads as
        // null, like an explicit null.
        const Json &os = element.value("os", Json());
        // Checked before incomplete targets are skipped, so an os of the wrong type fails the list
        // even in an element that would have been left out.
        if (!os.is_null() && !os.is_string()) return Out::failure(RemotePlayError::other(QStringLiteral("a target's os is not a text")));
        const auto id = jsonOptString(element, "device_id");
        const auto seen = timeOf(element, "last_seen_at");
        if (!id || id->isEmpty() || !seen) continue;
        targets.push_back(PlaybackTarget{*id, *seen, jsonOptString(element, "os")});
    }
    return Out::success(std::move(targets));
}

RemotePlayResult<std::optional<RemotePlayCommandUpdate>> selectCommandUpdate(const Json &rows, const QString &commandId) {
    using Out = RemotePlayResult<std::optional<RemotePlayCommandUpdate>>;
    // Success without a value means that these rows say nothing about the command; failure is kept
    // for a matching row with an unreadable reason.
    if (!rows.is_array()) return Out::success(std::nullopt);
    for (const Json &row : rows) {
        // Compares an optional with a text, so a row without an id is unequal to any commandId,
        // even an empty one.
        if (!row.is_object() || jsonOptString(row, "id") != commandId) continue;
        const Json &reason = row.value("failure_reason", Json());
        if (!reason.is_null() && !reason.is_string())
            return Out::failure(RemotePlayError::other(QStringLiteral("the command's failure reason is not a text")));
        // The first matching row decides; later rows with the same id are not looked at.
        return Out::success(RemotePlayCommandUpdate{commandId, remotePlayStatusOf(row.value("status", Json())), jsonOptString(row, "failure_reason")});
    }
    return Out::success(std::nullopt);
}

std::optional<QString> latestRowId(const Json &rows) {
    return newestId(rows, [](const Json &) { return true; });
}

std::optional<QString> newestPendingCommandId(const Json &rows) {
    // A row without a status yields null, which is unequal to the text, so it is not taken for
    // pending.
    return newestId(rows, [](const Json &row) { return row.value("status", Json()) == "pending"; });
}

RowStreamSpec commandStatusSpec(const QString &commandId) {
    return RowStreamSpec{kCommands, {QStringLiteral("id")}, QStringLiteral("id"), commandId};
}
// Follows the same table as commandStatusSpec(), but by target device. The spec names no status,
// so rows that are no longer pending have to be filtered by the reader, as
// newestPendingCommandId() does.
RowStreamSpec pendingCommandsSpec(const QString &deviceId) {
    return RowStreamSpec{kCommands, {QStringLiteral("id")}, QStringLiteral("target_device_id"), deviceId};
}
RowStreamSpec deviceOnlineEventsSpec(const QString &userId) {
    return RowStreamSpec{QStringLiteral("device_online_events"), {QStringLiteral("id")}, QStringLiteral("user_id"), userId};
}

// ---- data source -------------------------------------------------------------------------------

QCoro::Task<RemotePlayResult<Json>> RemotePlayDataSource::call(QString procedure, Json params, bool expectList) {
    // The client is asked for anew on each call, and the local pointer keeps it alive until the
    // answer is in.
    auto client = m_client ? m_client() : nullptr;
    if (!client || !client->currentSession()) co_return RemotePlayResult<Json>::failure(RemotePlayError::signInRequired());
    auto answer = co_await client->rpc(procedure, std::move(params));
    if (!answer) co_return RemotePlayResult<Json>::failure(RemotePlayError::other(answer.failure().describe()));
    const Json &body = answer.value();
    // With expectList an array or null passes, and readPlaybackTargets() reads that null as no
    // targets. Otherwise the body must be an object.
    const bool shaped = expectList ? (body.is_array() || body.is_null()) : body.is_object();
    if (!shaped) co_return RemotePlayResult<Json>::failure(RemotePlayError::other(procedure + QStringLiteral(" answered an unexpected shape")));
    co_return RemotePlayResult<Json>::success(body);
}

QCoro::Task<RemotePlayResult<Json>> RemotePlayDataSource::callAsDevice(QString procedure, std::function<Json(const QString &)> params) {
    auto client = m_client ? m_client() : nullptr;
    // Checked before the device id is fetched, so a signed-out caller gets the sign-in error
    // without that wait. call() checks again, since the session can end during it.
    if (!client || !client->currentSession()) co_return RemotePlayResult<Json>::failure(RemotePlayError::signInRequired());
    auto deviceId = co_await m_deviceIds->getDeviceId();
    if (!deviceId.isSuccess()) co_return RemotePlayResult<Json>::failure(RemotePlayError::other(deviceId.failure().message));
    // `params` is a builder because the procedure's arguments contain the device id, which is not
    // known any earlier.
    auto answer = co_await call(std::move(procedure), params(deviceId.value()));
    co_return answer;
}

QCoro::Task<RemotePlayResult<Json>> RemotePlayDataSource::send(QString targetDeviceId, Json payload) {
    // Capturing by reference works here because the parameters live in this coroutine's frame,
    // which lasts until the awaited call is done.
    auto answer = co_await callAsDevice(QStringLiteral("send_remote_play"), [&](const QString &deviceId) {
        return Json{{"p_source_device_id", toStd(deviceId)}, {"p_target_device_id", toStd(targetDeviceId)}, {"p_payload", payload}};
    });
    co_return answer;
}

QCoro::Task<RemotePlayResult<Json>> RemotePlayDataSource::listTargets() {
    auto answer = co_await call(QStringLiteral("list_playback_targets"), Json::object(), true);
    co_return answer;
}

QCoro::Task<RemotePlayResult<Json>> RemotePlayDataSource::claim(std::optional<QString> commandId) {
    auto answer = co_await callAsDevice(QStringLiteral("claim_remote_play"), [&](const QString &deviceId) {
        Json params{{"p_device_id", toStd(deviceId)}};
        // Left out rather than sent as null when no command is named; the request then carries
        // just the device id.
        if (commandId) params["p_id"] = toStd(*commandId);
        return params;
    });
    co_return answer;
}

QCoro::Task<RemotePlayResult<Json>> RemotePlayDataSource::ack(QString id, bool started, std::optional<QString> reason) {
    auto answer = co_await callAsDevice(QStringLiteral("ack_remote_play"), [&](const QString &deviceId) {
        Json params{{"p_device_id", toStd(deviceId)}, {"p_id", toStd(id)}, {"p_status", started ? "started" : "failed"}};
        // A reason given together with a successful start is dropped.
        if (!started && reason) params["p_reason"] = toStd(*reason);
        return params;
    });
    co_return answer;
}

// Which rows to follow is worked out first (it may wait for the device id); the row stream starts
// only if the subscription is still wanted by then.
Subscription RemotePlayDataSource::stream(std::function<QCoro::Task<RemotePlayResult<RowStreamSpec>>()> makeRows, RowListener listener) {
    // Shared by the coroutine, the row callback and the returned Subscription, so the flag
    // outlives whichever of them ends first.
    struct State {
        bool cancelled = false;
        Subscription rows;
    };
    auto state = std::make_shared<State>();
    auto client = m_client ? m_client() : nullptr;
    // Captures nothing and gets everything as parameters: the closure is destroyed when stream()
    // returns, while the suspended coroutine goes on and can rely only on what was copied into its
    // frame.
    auto run = [](std::shared_ptr<State> state, std::shared_ptr<BackendClient> client, std::function<QCoro::Task<RemotePlayResult<RowStreamSpec>>()> makeRows,
                  RowListener listener) -> QCoro::Task<void> {
        // Gives control back first, so the listener is not called before the caller holds the
        // Subscription.
        co_await YieldToEventLoop{};
        if (state->cancelled) co_return;
        // makeRows sits in this frame during the wait, which keeps the captures of the lambda
        // coroutine it runs alive.
        auto rows = co_await makeRows();
        // A second check, because cancelling may have happened while the rows were worked out; no
        // row stream is opened then.
        if (state->cancelled) co_return;
        if (!rows.isSuccess()) {
            // Reported once, and the subscription then stays silent; nothing here tries again.
            listener(RemotePlayResult<Json>::failure(rows.failure()));
            co_return;
        }
        state->rows = client->streamRows(rows.value(), [state, listener](const BackendResult<Json> &event) {
            // Drops an event that was already on its way when the subscription was cancelled.
            if (state->cancelled) return;
            if (event) listener(RemotePlayResult<Json>::success(event.value()));
            else listener(RemotePlayResult<Json>::failure(RemotePlayError::other(event.failure().describe())));
        });
    };
    run(state, client, std::move(makeRows), std::move(listener));
    return Subscription([state] {
        // The flag goes first, so an event raised while the rows are being cancelled is not
        // forwarded. If the row stream has not started yet, the flag alone stops it.
        state->cancelled = true;
        state->rows.cancel();
    });
}

Subscription RemotePlayDataSource::commandStatusStream(QString commandId, RowListener listener) {
    auto client = m_client ? m_client() : nullptr;
    return stream(
        [client, commandId]() -> QCoro::Task<RemotePlayResult<RowStreamSpec>> {
            // Runs when the coroutine gets here, not when the stream is requested, so a missing
            // session reaches the listener as a failure event.
            if (!client || !client->currentSession()) co_return RemotePlayResult<RowStreamSpec>::failure(RemotePlayError::signInRequired());
            co_return RemotePlayResult<RowStreamSpec>::success(commandStatusSpec(commandId));
        },
        std::move(listener));
}

Subscription RemotePlayDataSource::pendingCommandsStream(RowListener listener) {
    auto client = m_client ? m_client() : nullptr;
    // Copied for the lambda, which runs after this method has returned and so does not have to
    // reach through `this`.
    auto deviceIds = m_deviceIds;
    return stream(
        [client, deviceIds]() -> QCoro::Task<RemotePlayResult<RowStreamSpec>> {
            if (!client || !client->currentSession()) co_return RemotePlayResult<RowStreamSpec>::failure(RemotePlayError::signInRequired());
            auto id = co_await deviceIds->getDeviceId();
            // A failed id lookup goes to the listener as the stream's single event.
            if (!id.isSuccess()) co_return RemotePlayResult<RowStreamSpec>::failure(RemotePlayError::other(id.failure().message));
            co_return RemotePlayResult<RowStreamSpec>::success(pendingCommandsSpec(id.value()));
        },
        std::move(listener));
}

Subscription RemotePlayDataSource::deviceOnlineEventsStream(RowListener listener) {
    auto client = m_client ? m_client() : nullptr;
    return stream(
        [client]() -> QCoro::Task<RemotePlayResult<RowStreamSpec>> {
            // Asks for the user rather than the session, because the user's id is the value that
            // selects the rows.
            const auto user = client ? client->currentUser() : std::nullopt;
            if (!user) co_return RemotePlayResult<RowStreamSpec>::failure(RemotePlayError::signInRequired());
            co_return RemotePlayResult<RowStreamSpec>::success(deviceOnlineEventsSpec(user->id));
        },
        std::move(listener));
}

}  // namespace brevlin
