#pragma once
// The slice of the backend client that the frame's services use: one remote procedure call,
// realtime table streams and the authentication change events. The start-up hands the frame an
// implementation over the backend client; tests use a fake. Everything on the UI thread.

#include "app/core/Async.h"
#include "app/core/Json.h"
#include "app/core/Result.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>

namespace brevlin {

enum class AuthChange { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated, passwordRecovery, userDeleted, mfaVerified };

class BackendAccess {
public:
    virtual ~BackendAccess() = default;
    // The backend's base address; empty when no backend is configured.
    virtual QUrl baseUrl() const = 0;
    // Calls a remote procedure with named parameters; fails when the call fails or passes `timeout`.
    virtual QCoro::Task<Result<Json>> callProcedure(QString name, Json params, std::chrono::milliseconds timeout) = 0;
    // Calls `onChange` for every change of the table's rows, keyed by `primaryKey`.
    [[nodiscard]] virtual Subscription watchTable(QString table, QStringList primaryKey, std::function<void()> onChange) = 0;
    [[nodiscard]] virtual Subscription onAuthChange(std::function<void(AuthChange)> listener) = 0;
};

}  // namespace brevlin
