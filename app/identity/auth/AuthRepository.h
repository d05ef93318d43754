#pragma once
// Every call into the backend client's auth interface: the session check with its 12-hour
// confirmation shortcut, the refresh with its rules for keeping or dropping a session, the
// current user, e-mail and Google sign-in, sign-up and sign-out. The session itself (tokens,
// PKCE verifier) is the backend client's; this class never stores a token.
//
// No operation throws; each returns a Result whose failure message is an auth key
// (AuthTypes.h) or a plain text named at the operation. A session is dropped only when the
// server refuses the refresh or the user signs out: network errors, time-outs, a missing
// session, and a server error or rate limit (5xx, 429) during a check keep the user signed in.
// Each server request of a check or a refresh waits at most `requestLimit`. UI thread only.

#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/identity/auth/AppleSignIn.h"
#include "app/identity/auth/AuthStores.h"
#include "app/identity/auth/AuthTypes.h"
#include "platform/backend/BackendClient.h"

#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace brevlin {

class LoopbackRedirectServer;

struct AuthRepositoryOptions {
    std::chrono::milliseconds requestLimit{3000};
    // The product site's e-mail confirmation page ("/auth/confirm"); none: the backend's default.
    std::optional<QUrl> emailRedirect;
    // Google through the system browser and a loopback listener.
    std::chrono::milliseconds googleLimit{180'000};
    std::vector<quint16> loopbackPorts{8123, 8124, 8125};
    // Opens a URL in the user's browser; false when it could not.
    std::function<bool(const QUrl &)> openBrowser;
    // Sign in with Apple; this platform has none.
    std::shared_ptr<AppleSignInService> apple = unavailableAppleSignIn();
};

class AuthRepository {
public:
    static inline const QString kTag = QStringLiteral("AuthRepository");

    AuthRepository(std::shared_ptr<BackendClient> client, std::shared_ptr<const AppLogger> logger,
                   std::shared_ptr<SessionConfirmationStore> confirmations, std::shared_ptr<Clock> clock = systemClock(),
                   AuthRepositoryOptions options = {});

    QCoro::Task<Result<bool>> checkAuthStatus(bool quick);
    QCoro::Task<Result<bool>> refreshSession();
    Result<std::optional<AuthUser>> currentUser() const;
    std::optional<QString> currentUserId() const;
    QCoro::Task<bool> recordConfirmation(QString userId, bool confirmed);

    QCoro::Task<Result<SignInResult>> signInWithEmail(QString email, QString password);
    QCoro::Task<Result<SignInResult>> signUpWithEmail(QString email, QString password);
    QCoro::Task<Result<SignInResult>> signInWithGoogle();
    // Ends a Google sign-in that waits for the browser: it fails with "auth.cancelled" and its
    // listener closes. Nothing happens when none waits.
    void cancelGoogleSignIn();
    QCoro::Task<Result<SignInResult>> signInWithApple();
    QCoro::Task<Result<Unit>> signOut();

    // The e-mailed-code operations and account deletion. A recovery code is checked by the
    // backend's one-time-code verification; a deletion code by the step-up edge function, whose
    // proof authorises "delete_own_account". A refused code fails with "auth.invalid_reset_code".
    QCoro::Task<Result<Unit>> sendPasswordResetCode(QString email);
    // Signed out: verifies, sets the password and signs out again; a verified code whose new
    // password is refused signs out too, so no half-reset session stays.
    QCoro::Task<Result<Unit>> resetPasswordWithCode(QString email, QString code, QString newPassword);
    // Signed in: verifies and sets the password; the user stays signed in.
    QCoro::Task<Result<Unit>> updatePasswordWithCode(QString email, QString code, QString newPassword);
    QCoro::Task<Result<Unit>> requestAccountDeletionCode();
    QCoro::Task<Result<Unit>> deleteAccount(QString code);
    // Never fails: false when the grant could not be revoked.
    QCoro::Task<bool> revokeAppleAuthorization();

    BackendClient &client() const { return *m_client; }

private:
    // Thrown inside the check for errors the check tables do not name.
    struct UnexpectedError {
        QString text;
    };
    QCoro::Task<Result<bool>> refreshOrThrow();
    QCoro::Task<void> saveAppleName(AppleCredential credential);

    std::shared_ptr<BackendClient> m_client;
    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<SessionConfirmationStore> m_confirmations;
    std::shared_ptr<Clock> m_clock;
    AuthRepositoryOptions m_options;
    QPointer<LoopbackRedirectServer> m_googleWait;
};

}  // namespace brevlin
