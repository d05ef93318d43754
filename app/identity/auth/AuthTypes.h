#pragma once
// The signed-in user as the program shows it, the success value of every sign-in and sign-up,
// and the failure keys of the auth operations with their screen keys.
//
// Auth operations fail with keys ("auth.invalid_credentials", ...), never with the backend's
// own text; the login and sign-up screens turn a key into a localisation key with
// authErrorMessageKey, falling back to the screen's generic message.

#include "platform/backend/BackendTypes.h"

#include <QString>
#include <optional>

namespace brevlin {

namespace authKeys {
inline const QString emailNotConfirmed = QStringLiteral("auth.email_not_confirmed");
inline const QString invalidCredentials = QStringLiteral("auth.invalid_credentials");
inline const QString emailAlreadyRegistered = QStringLiteral("auth.email_already_registered");
inline const QString weakPassword = QStringLiteral("auth.weak_password");
inline const QString invalidEmail = QStringLiteral("auth.invalid_email");
inline const QString rateLimited = QStringLiteral("auth.rate_limited");
inline const QString network = QStringLiteral("auth.network");
inline const QString generic = QStringLiteral("auth.generic");
inline const QString cancelled = QStringLiteral("auth.cancelled");
inline const QString invalidResetCode = QStringLiteral("auth.invalid_reset_code");
}  // namespace authKeys

struct AuthUser {
    QString id;
    QString email;  // empty when the user has none
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    bool emailVerified = false;
    bool hasPassword = false;
    bool operator==(const AuthUser &) const = default;
};

struct SignInResult {
    AuthUser user;
    bool hasSession = false;
    bool needsEmailConfirmation = false;
    bool operator==(const SignInResult &) const = default;
};

AuthUser authUserFromBackendUser(const BackendUser &user);

// The failure key of a backend auth error; the error codes are tested before the status.
QString mapAuthError(const BackendError &error);

// The localisation key of a failure message; `defaultKey` for anything it does not know.
QString authErrorMessageKey(const std::optional<QString> &message, const QString &defaultKey);

}  // namespace brevlin
