/*
 * Keeps local data in step with the repository's answers. Sign-ins run through keepUser, which
 * caches the user of a result that has a session; a refused session, a sign-out and an account
 * deletion run through cleanUp, which removes the local traces. Each co_await may return control
 * to the event loop, where another sign-in can finish, so cleanUp asks an `isStale` predicate
 * again before each step. checkAuthStatus and signOut must read the user id before they call the
 * repository, because the id may be gone with the session afterwards.
 */
#include "app/identity/auth/AuthService.h"

#include "app/core/UseCase.h"

namespace brevlin {

AuthService::AuthService(std::shared_ptr<AuthRepository> repository, std::shared_ptr<CachedUserStore> cachedUser,
                         std::shared_ptr<LocalUserData> localData, std::shared_ptr<const AppLogger> logger)
    : m_repository(std::move(repository)), m_cachedUser(std::move(cachedUser)), m_localData(std::move(localData)),
      m_logger(std::move(logger)) {}

QCoro::Task<Result<bool>> AuthService::checkAuthStatus(bool quick) {
    // Taken before the check: a refused refresh drops the session, and the clean-up below still
    // has to know whose account box to delete.
    const std::optional<QString> userId = m_repository->currentUserId();
    const Result<bool> r = co_await m_repository->checkAuthStatus(quick);
    if (r.isSuccess() && r.value()) co_return resultSuccess(true);
    if (r.isSuccess()) {
        // Without a session user at the start there is no one to clean up after, so a cached user
        // from earlier stays.
        if (userId) co_await clearLocalUserData(userId);
        co_return resultSuccess(false);
    }
    // A failed check never reaches the caller as a failure. After a time-out with user "a" in the
    // session the answer is true; without a session user it is false.
    co_return resultSuccess(userId.has_value());
}

QCoro::Task<Result<std::optional<AuthUser>>> AuthService::currentUser() {
    const auto r = m_repository->currentUser();
    if (r.isSuccess() && r.value()) {
        (void)co_await m_cachedUser->saveCachedUser(*r.value());
        // The result of the save is dropped: a storage error must not hide a user the session does
        // have.
        co_return r;
    }
    // Reached both when the repository fails and when it has no user, so the failure a caller can
    // see here is the cache's.
    co_return co_await m_cachedUser->readCachedUser();
}

QCoro::Task<void> AuthService::clearLocalUserData(std::optional<QString> userId) {
    // A user other than the one being cleared is signed in now: their data stays.
    auto repository = m_repository;
    // Clearing "a" goes on while nobody or "a" is signed in and stops once "b" is. With an empty
    // `userId`, any signed-in user makes the clean-up stale.
    std::function<bool()> isStale = [repository, userId] {
        const auto now = repository->currentUserId();
        return now.has_value() && now != userId;
    };
    (void)co_await cleanUp(userId, std::move(isStale));
}

QCoro::Task<Result<Unit>> AuthService::cleanUp(std::optional<QString> userId, std::function<bool()> isStale) {
    // A stale clean-up counts as success: what is stored now belongs to the newer user.
    if (isStale()) co_return resultSuccess();
    Result<Unit> cleared = resultSuccess();
    try {
        // The cached user's keys carry no user id in their names, so clearing them after a new
        // sign-in would remove the new user's record.
        cleared = co_await m_cachedUser->clearCachedUser();
    } catch (...) {
        const QString error = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Clearing user failed: ") + error, kTag);
        cleared = resultFailure(QStringLiteral("Sign out failed: ") + error);
    }
    // Asked again because the step above suspended. The account box is stored per user and can
    // only be named with an id.
    if (userId && !isStale()) {
        try {
            co_await m_localData->deleteOwnerBox(*userId);
        } catch (...) {
            m_logger->logError(QStringLiteral("❌ Error clearing accounts: ") + errorText(std::current_exception()), kTag);
        }
    }
    // Runs without a user id too, since this call takes no owner. An exception here or in the step
    // above is logged and does not change the returned result.
    if (!isStale()) {
        try {
            co_await m_localData->clearAllCatalogueBoxes();
        } catch (...) {
            m_logger->logError(QStringLiteral("Clearing cached catalogues failed: ") + errorText(std::current_exception()),
                               kTag);
        }
    }
    co_return cleared;
}

// Takes the running sign-in as a task and passes its result on unchanged. A sign-up that still
// waits for e-mail confirmation has no session and leaves the cache as it was; a failed save does
// not turn the sign-in into a failure.
QCoro::Task<Result<SignInResult>> AuthService::keepUser(QCoro::Task<Result<SignInResult>> signIn) {
    Result<SignInResult> r = co_await signIn;
    if (r.isSuccess() && r.value().hasSession) (void)co_await m_cachedUser->saveCachedUser(r.value().user);
    co_return r;
}

QCoro::Task<Result<SignInResult>> AuthService::signInWithEmail(QString email, QString password) {
    return keepUser(m_repository->signInWithEmail(std::move(email), std::move(password)));
}

QCoro::Task<Result<SignInResult>> AuthService::signUpWithEmail(QString email, QString password) {
    return keepUser(m_repository->signUpWithEmail(std::move(email), std::move(password)));
}

QCoro::Task<Result<SignInResult>> AuthService::signInWithGoogle() { return keepUser(m_repository->signInWithGoogle()); }

QCoro::Task<Result<SignInResult>> AuthService::signInWithApple() { return keepUser(m_repository->signInWithApple()); }

QCoro::Task<Result<Unit>> AuthService::deleteAccount(QString code) {
    Result<Unit> r = co_await m_repository->deleteAccount(std::move(code));
    // A refused deletion, for example after a wrong code, leaves all local data in place.
    if (!r.isSuccess()) co_return r;
    // The session may still be the deleted user's: its id names the account box to drop.
    auto repository = m_repository;
    std::function<bool()> never = [] { return false; };
    (void)co_await cleanUp(repository->currentUserId(), std::move(never));
    // The deletion's own result is returned: the account is gone even when a local step failed.
    co_return r;
}

QCoro::Task<Result<Unit>> AuthService::signOut() {
    const std::optional<QString> userId = m_repository->currentUserId();
    Result<Unit> r = resultSuccess();
    // An exception becomes a failure here so that the clean-up below still runs.
    try {
        r = co_await m_repository->signOut();
    } catch (...) {
        const QString error = errorText(std::current_exception());
        m_logger->logError(QStringLiteral("Sign out threw: ") + error, kTag);
        r = resultFailure(QStringLiteral("Sign out failed: ") + error);
    }
    // After the local sign-out any session belongs to a sign-in that came later; a sign-out that
    // failed with the session still there cleans up after its own user.
    auto repository = m_repository;
    const bool signedOut = r.isSuccess();
    // After a successful sign-out of "a", even a new session of "a" is stale. After a failed one,
    // the session of "a" is the old one and the clean-up goes on, while a session of "b" stops it.
    std::function<bool()> isStale = [repository, userId, signedOut] {
        const auto now = repository->currentUserId();
        return now.has_value() && (signedOut || now != userId);
    };
    const Result<Unit> cleaned = co_await cleanUp(userId, std::move(isStale));
    // A failed sign-out outranks a failed clean-up; the clean-up's failure shows only when the
    // sign-out succeeded.
    co_return r.isSuccess() ? cleaned : r;
}

}  // namespace brevlin
