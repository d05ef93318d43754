#pragma once
// The backend client's two secrets in protected storage: the session (JSON text) and the PKCE
// verifier of a pending sign-in. A storage failure is reported, never turned into "absent", so a
// store that is briefly unavailable does not sign the user out.

#include "app/core/seams/ProtectedStorage.h"
#include "platform/backend/BackendTypes.h"

#include <memory>

namespace brevlin {

class SessionStore {
public:
    static constexpr auto kSessionKey = "brevlin_backend_session";
    static constexpr auto kVerifierKey = "brevlin_backend_code_verifier";

    explicit SessionStore(std::shared_ptr<ProtectedStorage> storage) : m_storage(std::move(storage)) {}

    // Success with none: nothing stored, or a stored text that is no session (it is removed).
    QCoro::Task<StorageResult<std::optional<BackendSession>>> readSession(DateTime now);
    QCoro::Task<StorageResult<Unit>> writeSession(BackendSession session);
    QCoro::Task<StorageResult<Unit>> removeSession();

    QCoro::Task<StorageResult<std::optional<QString>>> readVerifier();
    QCoro::Task<StorageResult<Unit>> writeVerifier(QString verifier);
    QCoro::Task<StorageResult<Unit>> removeVerifier();

private:
    std::shared_ptr<ProtectedStorage> m_storage;
};

}  // namespace brevlin
