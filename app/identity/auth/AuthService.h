#pragma once
// The facade the auth use cases call. It keeps CachedUserStore in step with every successful
// sign-in with a session and, whenever a user is gone (signed out, session refused, account
// deleted), removes that user's local traces: the cached user, the user's cached-account box
// and every catalogue box. A clean-up never touches the data of a user who signed in while it
// ran. UI thread only.

#include "app/identity/auth/AuthRepository.h"
#include "app/identity/auth/LocalUserData.h"

#include <memory>

namespace brevlin {

class AuthService {
public:
    static inline const QString kTag = QStringLiteral("AuthService");

    AuthService(std::shared_ptr<AuthRepository> repository, std::shared_ptr<CachedUserStore> cachedUser,
                std::shared_ptr<LocalUserData> localData, std::shared_ptr<const AppLogger> logger);

    // An unknown status counts as signed in when a session user exists.
    QCoro::Task<Result<bool>> checkAuthStatus(bool quick);
    // The session user (and caches it), else the cached user.
    QCoro::Task<Result<std::optional<AuthUser>>> currentUser();
    QCoro::Task<void> clearLocalUserData(std::optional<QString> userId);

    QCoro::Task<Result<SignInResult>> signInWithEmail(QString email, QString password);
    QCoro::Task<Result<SignInResult>> signUpWithEmail(QString email, QString password);
    QCoro::Task<Result<SignInResult>> signInWithGoogle();
    QCoro::Task<Result<SignInResult>> signInWithApple();
    QCoro::Task<Result<Unit>> signOut();

    // On success the deleted user's local traces go too; the session is left to the caller.
    QCoro::Task<Result<Unit>> deleteAccount(QString code);

    // The code requests and cancelling a wait leave no local trace: the use cases call the
    // repository for them.
    AuthRepository &repository() const { return *m_repository; }

private:
    QCoro::Task<Result<SignInResult>> keepUser(QCoro::Task<Result<SignInResult>> signIn);
    // Runs the clean-up steps in order, each even when the one before failed; the cached user's
    // result is returned. `isStale` tells that a new sign-in happened meanwhile: the steps left
    // are skipped.
    QCoro::Task<Result<Unit>> cleanUp(std::optional<QString> userId, std::function<bool()> isStale);

    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<CachedUserStore> m_cachedUser;
    std::shared_ptr<LocalUserData> m_localData;
    std::shared_ptr<const AppLogger> m_logger;
};

}  // namespace brevlin
