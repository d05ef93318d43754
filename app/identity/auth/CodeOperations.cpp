// The e-mailed-code operations and account deletion (AuthRepository). None of them logs or
// returns the password it carries.

#include "app/identity/auth/AuthRepository.h"

namespace brevlin {

namespace {
const QString kStepUp = QStringLiteral("account-deletion-step-up");

// Kinds that mean the sign-in backend was reached or tried: an answer from it, a lost connection
// or no session. Other kinds are treated as unexpected by the callers.
bool isAuthKind(const BackendError &e) {
    return e.kind == BackendErrorKind::api || e.kind == BackendErrorKind::network ||
           e.kind == BackendErrorKind::sessionMissing;
}

QString codeAndStatusOf(const BackendError &e) { return QStringLiteral("code=%1, status=%2").arg(e.code, e.statusText()); }

// The failure key of an edge-function error by its status; `forbidden` for a 403.
QString functionFailure(const BackendError &e, const QString &forbidden = authKeys::generic) {
    // Status 0 is read as no HTTP answer at all, so it must be tested before the real codes. For
    // example 429 gives the rate-limit key, while 400 or 500 falls through to the generic one.
    if (e.status == 0) return authKeys::network;
    if (e.status == 403) return forbidden;
    if (e.status == 429) return authKeys::rateLimited;
    return authKeys::generic;
}

bool isFunctionError(const BackendError &e) { return e.kind == BackendErrorKind::api || e.kind == BackendErrorKind::network; }
}  // namespace

// Reports success for most refusals, because a distinct failure would reveal which addresses have
// an account. Only a network or unexpected error, a rate limit and a server error of 500 or above
// come back as failures; a 404, for example, is logged and then answered as success.
QCoro::Task<Result<Unit>> AuthRepository::sendPasswordResetCode(QString email) {
    const auto r = co_await m_client->resetPasswordForEmail(std::move(email));
    if (r.isSuccess()) co_return resultSuccess();
    const BackendError &e = r.failure();
    // Network errors share the branch of unexpected kinds, so below this point the backend did
    // answer or the session was missing.
    if (!isAuthKind(e) || e.kind == BackendErrorKind::network) {
        m_logger->logError(QStringLiteral("Unexpected resetPasswordForEmail failure: ") + e.describe(), kTag);
        co_return resultFailure(authKeys::network);
    }
    if (e.isRateLimited()) co_return resultFailure(authKeys::rateLimited);
    // Only the code and status go into the log, not the backend's message.
    m_logger->logError(QStringLiteral("resetPasswordForEmail failed: ") + codeAndStatusOf(e), kTag);
    // A server that failed sent nothing, for any address: saying so tells nothing about the address.
    if (e.status >= 500) co_return resultFailure(authKeys::generic);
    // Whether the address exists is not told.
    co_return resultSuccess();
}

// Three steps under one result: the recovery code opens a session, the password is set in that
// session, and the session is closed again. The user is therefore signed out afterwards and has to
// sign in with the new password, unlike after updatePasswordWithCode, which leaves the session
// open.
QCoro::Task<Result<Unit>> AuthRepository::resetPasswordWithCode(QString email, QString code, QString newPassword) {
    const auto verified = co_await m_client->verifyOtp(std::move(email), std::move(code), OtpType::recovery);
    // Filled by whichever step failed. Each path that reaches the mapping below has set it, which
    // is why it is dereferenced there without a test.
    std::optional<BackendError> error;
    if (verified.isSuccess()) {
        // A local, not a temporary: GCC 12 frees temporaries of an awaited call twice.
        UserUpdate update{std::move(newPassword), std::nullopt, std::nullopt};
        const auto updated = co_await m_client->updateUser(std::move(update));
        // The error is copied out because `updated` goes out of scope with this block, before the
        // mapping below runs.
        if (!updated.isSuccess()) error = updated.failure();
        // The recovery session ends here whatever the update answered.
        (void)co_await m_client->signOut();
        // "same_password" means the account already has the wanted password, so the user's goal is
        // met and it counts as success.
        if (!error || error->code == QLatin1String("same_password")) co_return resultSuccess();
    } else {
        error = verified.failure();
    }
    if (!isAuthKind(*error)) {
        m_logger->logError(QStringLiteral("Unexpected resetPassword failure: ") + error->describe(), kTag);
        co_return resultFailure(authKeys::network);
    }
    // An expired or wrong code is an ordinary user mistake: it gets its own key and is not logged.
    if (error->code == QLatin1String("otp_expired")) co_return resultFailure(authKeys::invalidResetCode);
    m_logger->logError(QStringLiteral("resetPassword failed: ") + codeAndStatusOf(*error), kTag);
    co_return resultFailure(mapAuthError(*error));
}

// Same verify and update steps as resetPasswordWithCode, but without the sign-out, so the session
// that the code opened stays in use. Failures of the verify step are returned as authKeys values,
// while failures of the update step carry a full English text, so a caller can receive either
// form.
QCoro::Task<Result<Unit>> AuthRepository::updatePasswordWithCode(QString email, QString code, QString newPassword) {
    const auto verified = co_await m_client->verifyOtp(std::move(email), std::move(code), OtpType::recovery);
    if (!verified.isSuccess()) {
        const BackendError &e = verified.failure();
        if (!isAuthKind(e)) co_return resultFailure(authKeys::network);
        if (e.code == QLatin1String("otp_expired")) co_return resultFailure(authKeys::invalidResetCode);
        m_logger->logError(QStringLiteral("updatePassword verify failed: ") + codeAndStatusOf(e), kTag);
        co_return resultFailure(mapAuthError(e));
    }
    UserUpdate update{std::move(newPassword), std::nullopt, std::nullopt};
    const auto updated = co_await m_client->updateUser(std::move(update));
    if (updated.isSuccess()) co_return resultSuccess();
    const BackendError &e = updated.failure();
    if (!isAuthKind(e)) co_return resultFailure(QStringLiteral("Unexpected error updating password: ") + e.describe());
    if (e.code == QLatin1String("same_password")) co_return resultSuccess();
    m_logger->logError(QStringLiteral("updatePassword failed: ") + codeAndStatusOf(e), kTag);
    co_return resultFailure(QStringLiteral("Failed to update password: ") + e.message);
}

QCoro::Task<Result<Unit>> AuthRepository::requestAccountDeletionCode() {
    // Built before the await: GCC 12 cannot keep string-literal temporaries in a coroutine frame.
    Json body{{"operation", "request"}};
    // The step-up function serves two operations, told apart by the "operation" field: "request"
    // here and "verify" in deleteAccount.
    const auto r = co_await m_client->invokeFunction(kStepUp, std::move(body));
    if (r.isSuccess()) co_return resultSuccess();
    const BackendError &e = r.failure();
    if (isFunctionError(e)) co_return resultFailure(functionFailure(e));
    m_logger->logError(QStringLiteral("Account deletion code request failed: ") + e.describe(), kTag);
    co_return resultFailure(authKeys::generic);
}

// Deletion takes two proofs in order: the e-mailed code is exchanged for a step-up proof, and the
// database procedure accepts the deletion with that proof. Apple authorization is revoked between
// the two, after the code has been accepted and while the account still exists.
QCoro::Task<Result<Unit>> AuthRepository::deleteAccount(QString code) {
    Json body{{"operation", "verify"}, {"code", code.toStdString()}};
    const auto verified = co_await m_client->invokeFunction(kStepUp, std::move(body));
    if (!verified.isSuccess()) {
        const BackendError &e = verified.failure();
        if (!isFunctionError(e)) {
            m_logger->logError(QStringLiteral("Unexpected account deletion step-up failure: ") + e.describe(), kTag);
            co_return resultFailure(authKeys::network);
        }
        // A 403 from the verify step means the code was refused, so it is shown as an invalid code
        // and not as a generic failure.
        const QString key = functionFailure(e, authKeys::invalidResetCode);
        // Only the generic case is logged; a wrong code, a rate limit and a lost connection
        // already tell the user what happened.
        if (key == authKeys::generic)
            m_logger->logError(QStringLiteral("Account deletion step-up failed: status=%1").arg(e.status), kTag);
        co_return resultFailure(key);
    }
    const Json &reply = verified.value();
    // The const operator[] needs the key to exist, so the shape is checked first. A reply without
    // a string proof stops here, before anything is revoked or deleted.
    if (!reply.is_object() || !reply.contains("proof") || !reply["proof"].is_string())
        co_return resultFailure(authKeys::generic);
    const QString proof = QString::fromStdString(reply["proof"].get<std::string>());

    const auto user = m_client->currentUser();
    // The result is dropped on purpose: a cancelled or failed revocation must not keep the user
    // from deleting the account. The identity list is optional and is tested before it is
    // searched.
    if (user && user->identities && user->hasIdentity(QStringLiteral("apple"))) (void)co_await revokeAppleAuthorization();

    Json params{{"p_step_up_proof", proof.toStdString()}};
    const QString procedure = QStringLiteral("delete_own_account");
    const auto deleted = co_await m_client->rpc(procedure, std::move(params));
    if (deleted.isSuccess()) co_return resultSuccess();
    const BackendError &e = deleted.failure();
    // An answer from the database is a generic failure; other kinds are reported to the user as a
    // network problem.
    if (e.kind == BackendErrorKind::api) {
        m_logger->logError(QStringLiteral("delete_own_account failed: %1, %2").arg(e.code, e.message), kTag);
        co_return resultFailure(authKeys::generic);
    }
    m_logger->logError(QStringLiteral("Unexpected delete_own_account failure: ") + e.describe(), kTag);
    co_return resultFailure(authKeys::network);
}

// Asks Apple for a fresh credential, because the revoke function needs an authorization code, and
// passes that code on. True comes back only when the function answers with status "revoked"; each
// failure ends in false and none is passed on as an error.
QCoro::Task<bool> AuthRepository::revokeAppleAuthorization() {
    // No scopes are requested, since only the authorization code is used.
    const auto credential = co_await m_options.apple->requestCredential(QStringList(), std::nullopt);
    if (!credential.isSuccess()) {
        // Closing Apple's dialog is the user's choice, so it leaves no log entry.
        if (credential.failure().kind == AppleSignInError::cancelled) co_return false;
        m_logger->logError(QStringLiteral("Apple revocation unavailable: ") + credential.failure().message, kTag);
        co_return false;
    }
    const auto code = credential.value().authorizationCode;
    if (!code || code->isEmpty()) co_return false;
    Json body{{"authorizationCode", code->toStdString()}};
    const QString function = QStringLiteral("apple-revoke");
    const auto r = co_await m_client->invokeFunction(function, std::move(body));
    if (!r.isSuccess()) {
        m_logger->logError(QStringLiteral("Apple revocation failed: status=%1").arg(r.failure().status), kTag);
        co_return false;
    }
    const Json &reply = r.value();
    // is_object() has to come first, because value() throws on other JSON types. A missing status
    // falls back to an empty string and gives false.
    co_return reply.is_object() && reply.value("status", std::string()) == "revoked";
}

}  // namespace brevlin
