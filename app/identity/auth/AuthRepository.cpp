/*
 * Answers whether the user is signed in and runs the e-mail sign-in, sign-up and sign-out, turning
 * the backend client's errors into failures for the caller. The confirmation store remembers a
 * user the backend has vouched for, which lets a quick check skip the network. Doubt favours the
 * session: a timeout, network trouble or a retryable refusal counts as signed in, and only a
 * definite answer ends it. Unexpected error kinds travel as UnexpectedError from refreshOrThrow to
 * checkAuthStatus and refreshSession, which turn them into failures.
 */
#include "app/identity/auth/AuthRepository.h"

#include "app/core/Async.h"
#include "app/core/EnumNames.h"

namespace brevlin {

namespace {
// The kinds the auth layer reads as auth errors; the others are outside errors.
bool isAuthError(const BackendError &e) {
    // Sign-in and sign-up pass these kinds to mapAuthError; another kind, such as badReply, is
    // reported with the network key.
    return e.kind == BackendErrorKind::api || e.kind == BackendErrorKind::network ||
           e.kind == BackendErrorKind::sessionMissing;
}

QString codeAndStatus(const BackendError &e) {
    return QStringLiteral("code=%1, status=%2").arg(e.code, e.statusText());
}

// Must be tested before a switch on the kind, because the api case there stands for a definite
// refusal.
bool isTransientRefusal(const BackendError &e) { return e.kind == BackendErrorKind::api && e.isRetryable(); }
}  // namespace

AuthRepository::AuthRepository(std::shared_ptr<BackendClient> client, std::shared_ptr<const AppLogger> logger,
                               std::shared_ptr<SessionConfirmationStore> confirmations, std::shared_ptr<Clock> clock,
                               AuthRepositoryOptions options)
    : m_client(std::move(client)), m_logger(std::move(logger)), m_confirmations(std::move(confirmations)),
      m_clock(std::move(clock)), m_options(std::move(options)) {}

// True means the session may be kept, not that the server has just confirmed it. False comes
// without a request when there is no session.
QCoro::Task<Result<bool>> AuthRepository::checkAuthStatus(bool quick) {
    const auto session = m_client->currentSession();
    if (!session) co_return resultSuccess(false);
    const QString userId = session->user.id;
    // The store is read only for a quick check; a full check goes on to the server even for a
    // confirmed user.
    if (quick && co_await m_confirmations->isConfirmed(userId)) co_return resultSuccess(true);
    try {
        // A token about to expire could be refused by fetchUser, which would lead to a refresh
        // anyway, so that request is skipped.
        if (session->expiresWithin(m_clock->now(), 30)) co_return co_await refreshOrThrow();
        const auto answer = co_await withTimeout(m_client->fetchUser(), m_options.requestLimit);
        // No answer within the limit. The confirmation is left as it was.
        if (!answer) co_return resultSuccess(true);
        // A reply with an empty id counts as no user: it clears the confirmation and gives false.
        if (answer->isSuccess()) co_return resultSuccess(co_await recordConfirmation(userId, !answer->value().id.isEmpty()));
        const BackendError &error = answer->failure();
        // A server in trouble or a rate limit says nothing about the session.
        if (isTransientRefusal(error)) co_return resultSuccess(true);
        switch (error.kind) {
        case BackendErrorKind::network:
        case BackendErrorKind::sessionMissing: co_return resultSuccess(true);
        // The access token may merely be outdated, so the refresh token decides whether the
        // session is over.
        case BackendErrorKind::api: co_return co_await refreshOrThrow();
        case BackendErrorKind::badReply:
            // An answer without a user: the server no longer knows this session's user.
            co_return resultSuccess(co_await recordConfirmation(userId, false));
        default: throw UnexpectedError{error.describe()};
        }
    } catch (const UnexpectedError &e) {
        m_logger->logError(QStringLiteral("❌ Error checking auth status: ") + e.text, kTag);
        co_return resultFailure(QStringLiteral("Failed to check auth status: ") + e.text);
    }
}

QCoro::Task<Result<bool>> AuthRepository::refreshSession() {
    try {
        co_return co_await refreshOrThrow();
    } catch (const UnexpectedError &e) {
        co_return resultFailure(QStringLiteral("Failed to refresh session: ") + e.text);
    }
}

// Shared by checkAuthStatus and refreshSession; both must catch UnexpectedError.
QCoro::Task<Result<bool>> AuthRepository::refreshOrThrow() {
    // The id is read before the await because the client's session may change during the refresh.
    // Without a session the refresh is still tried, but no confirmation is recorded.
    const auto before = m_client->currentSession();
    const std::optional<QString> userId = before ? std::optional(before->user.id) : std::nullopt;
    const auto answer = co_await withTimeout(m_client->refreshSession(), m_options.requestLimit);
    if (!answer) co_return resultSuccess(true);
    if (answer->isSuccess()) {
        if (userId) co_await recordConfirmation(*userId, true);
        co_return resultSuccess(true);
    }
    const BackendError &error = answer->failure();
    // Only a definite refusal of the refresh token ends the session; a 5xx or a 429 is tried again later.
    if (isTransientRefusal(error)) co_return resultSuccess(true);
    switch (error.kind) {
    case BackendErrorKind::network: co_return resultSuccess(true);
    // Here a missing session gives false, whereas checkAuthStatus keeps the session when fetchUser
    // reports the same kind.
    case BackendErrorKind::sessionMissing: co_return resultSuccess(false);
    case BackendErrorKind::api:
        m_logger->logCritical(QStringLiteral("Refresh token rejected by server (%1) \u2014 clearing the session locally.")
                                  .arg(error.code),
                              kTag);
        // Cleared before the sign-out is awaited, so a quick check in between does not find the
        // user confirmed.
        co_await m_confirmations->clear();
        // The client may have dropped the session already. The outcome is ignored because the
        // answer is false either way.
        if (m_client->currentSession()) (void)co_await m_client->signOut();
        co_return resultSuccess(false);
    default: throw UnexpectedError{error.describe()};
    }
}

Result<std::optional<AuthUser>> AuthRepository::currentUser() const {
    const auto user = m_client->currentUser();
    // Nobody signed in is a success holding no user, not a failure.
    if (!user) return Result<std::optional<AuthUser>>::success(std::nullopt);
    return Result<std::optional<AuthUser>>::success(authUserFromBackendUser(*user));
}

std::optional<QString> AuthRepository::currentUserId() const {
    const auto user = m_client->currentUser();
    return user ? std::optional(user->id) : std::nullopt;
}

// Clearing takes no id, so it is not limited to this user. The flag is handed back so that callers
// can return it as their own answer.
QCoro::Task<bool> AuthRepository::recordConfirmation(QString userId, bool confirmed) {
    if (confirmed) co_await m_confirmations->confirm(userId);
    else co_await m_confirmations->clear();
    co_return confirmed;
}

QCoro::Task<Result<SignInResult>> AuthRepository::signInWithEmail(QString email, QString password) {
    const auto answer = co_await m_client->signInWithPassword(std::move(email), std::move(password));
    if (!answer.isSuccess()) {
        const BackendError &e = answer.failure();
        if (!isAuthError(e)) {
            m_logger->logError(QStringLiteral("Unexpected email sign in failure: ") + e.describe(), kTag);
            co_return resultFailure(authKeys::network);
        }
        m_logger->logError(QStringLiteral("Email sign in failed: ") + codeAndStatus(e), kTag);
        co_return resultFailure(mapAuthError(e));
    }
    // An accepted sign-in without a user is treated as failed, since the result needs one.
    if (!answer.value().user) co_return resultFailure(QStringLiteral("Sign in failed: No user returned"));
    co_return resultSuccess(SignInResult{authUserFromBackendUser(*answer.value().user), true, false});
}

QCoro::Task<Result<SignInResult>> AuthRepository::signUpWithEmail(QString email, QString password) {
    std::optional<QString> redirect;
    if (m_options.emailRedirect) redirect = m_options.emailRedirect->toString();
    const auto answer = co_await m_client->signUp(std::move(email), std::move(password), redirect);
    if (!answer.isSuccess()) {
        const BackendError &e = answer.failure();
        if (!isAuthError(e)) {
            m_logger->logError(QStringLiteral("Unexpected email sign up failure: ") + e.describe(), kTag);
            co_return resultFailure(authKeys::network);
        }
        m_logger->logError(QStringLiteral("Email sign up failed: ") + codeAndStatus(e), kTag);
        co_return resultFailure(mapAuthError(e));
    }
    const AuthAnswer &a = answer.value();
    if (!a.user) co_return resultFailure(QStringLiteral("Sign up failed: No user returned"));
    // Supabase gives no session while the address still has to be confirmed. The two flags are
    // then false and true; with a session they are true and false, as after a sign-in.
    const bool hasSession = a.session.has_value();
    co_return resultSuccess(SignInResult{authUserFromBackendUser(*a.user), hasSession, !hasSession});
}

QCoro::Task<Result<Unit>> AuthRepository::signOut() {
    // Comes first so that no confirmation survives, even if the request below fails.
    co_await m_confirmations->clear();
    const auto r = co_await m_client->signOut();
    // A failed revoke is only logged when the local session is gone; the sign-out fails only if
    // the client still holds one.
    if (!r.isSuccess())
        m_logger->logError(QStringLiteral("Sign out: server revoke failed (%1)").arg(textForm(r.failure().kind)), kTag);
    // The Google sign-in handle has nothing to sign out of on the desktop.
    if (!r.isSuccess() && m_client->currentSession())
        co_return resultFailure(QStringLiteral("Sign out failed: ") + r.failure().describe());
    co_return resultSuccess();
}

}  // namespace brevlin
