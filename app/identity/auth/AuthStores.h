#pragma once
// The two protected-storage records of the signed-in user:
//   SessionConfirmationStore  "session_confirmed_at" = "<user id>|<ms since the epoch, UTC>":
//                             the last time the server confirmed the session; a quick check
//                             trusts it for 12 hours. Storage errors are swallowed: a marker
//                             that cannot be read counts as absent.
//   CachedUserStore           the user's six keys ("user_id", "user_email", ...), so screens can
//                             show the user when the backend client has none to offer.
// UI thread only.

#include "app/core/Clock.h"
#include "app/core/seams/ProtectedStorage.h"
#include "app/identity/auth/AuthTypes.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>

namespace brevlin {

class SessionConfirmationStore {
public:
    static inline const QString kKey = QStringLiteral("session_confirmed_at");
    static constexpr std::chrono::hours kValidity{12};

    SessionConfirmationStore(std::shared_ptr<ProtectedStorage> storage, std::shared_ptr<Clock> clock = systemClock())
        : m_storage(std::move(storage)), m_clock(std::move(clock)) {}

    // True only for a readable marker of this user, not from the future and under 12 hours old.
    QCoro::Task<bool> isConfirmed(QString userId);
    QCoro::Task<void> confirm(QString userId);
    QCoro::Task<void> clear();

private:
    std::shared_ptr<ProtectedStorage> m_storage;
    std::shared_ptr<Clock> m_clock;
};

class CachedUserStore {
public:
    explicit CachedUserStore(std::shared_ptr<ProtectedStorage> storage) : m_storage(std::move(storage)) {}

    QCoro::Task<Result<std::optional<AuthUser>>> readCachedUser();
    QCoro::Task<Result<Unit>> saveCachedUser(AuthUser user);
    QCoro::Task<Result<Unit>> clearCachedUser();

private:
    std::shared_ptr<ProtectedStorage> m_storage;
};

}  // namespace brevlin
