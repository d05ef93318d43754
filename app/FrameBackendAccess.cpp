/*
 * Adapts the backend client to the frame's narrower interface: answers and failures are turned
 * into the frame's own types, and a table's streamed rows are reduced to a bare signal. Neither
 * subscription callback captures this object, so they do not depend on it staying alive.
 */
#include "app/FrameBackendAccess.h"

namespace brevlin {

QCoro::Task<Result<Json>> FrameBackendAccess::callProcedure(QString name, Json params, std::chrono::milliseconds timeout) {
    // The coroutine's own share keeps the client alive while it is suspended, even if this object
    // goes first.
    auto client = m_client;
    auto answer = co_await client->rpc(std::move(name), std::move(params), timeout);
    // The backend's failure is reduced to its descriptive text here.
    if (!answer) co_return Result<Json>::failure(Failure{answer.failure().describe()});
    co_return Result<Json>::success(std::move(answer).value());
}

Subscription FrameBackendAccess::watchTable(QString table, QStringList primaryKey, std::function<void()> onChange) {
    return m_client->streamRows(RowStreamSpec{std::move(table), std::move(primaryKey), {}, {}},
                                [onChange = std::move(onChange)](const BackendResult<Json> &rows) {
                                    if (rows) onChange();
                                });
}

AuthChange FrameBackendAccess::toFrameChange(AuthEvent event) {
    switch (event) {
    case AuthEvent::initialSession: return AuthChange::initialSession;
    case AuthEvent::signedIn: return AuthChange::signedIn;
    case AuthEvent::signedOut: return AuthChange::signedOut;
    case AuthEvent::tokenRefreshed: return AuthChange::tokenRefreshed;
    case AuthEvent::userUpdated: return AuthChange::userUpdated;
    case AuthEvent::passwordRecovery: return AuthChange::passwordRecovery;
    }
    // Reached only by a value outside the enumerators listed above.
    return AuthChange::initialSession;
}

Subscription FrameBackendAccess::onAuthChange(std::function<void(AuthChange)> listener) {
    return m_client->authChanges().listen(
        [listener = std::move(listener)](const AuthStateChange &change) { listener(toFrameChange(change.event)); });
}

}  // namespace brevlin
