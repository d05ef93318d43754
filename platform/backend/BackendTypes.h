#pragma once
// The values that cross the backend client's seam: errors, users, sessions and auth events.

#include "app/core/DateTime.h"
#include "app/core/EnumNames.h"
#include "app/core/Json.h"
#include "app/core/Result.h"

#include <QString>
#include <optional>
#include <vector>

namespace brevlin {

// What went wrong with a backend call. Callers branch on the kind, the status and the code,
// never on the message, which is the backend's own text (or ours when there was no answer).
enum class BackendErrorKind {
    notConfigured,   // no API host or anonymous key in the settings; nothing was sent
    network,         // no usable answer: DNS, connection, TLS, time-out, a cut body (status 0);
                     // also a session refresh refused by something other than the auth service
    api,             // the backend answered with a status outside 2xx
    sessionMissing,  // the call needs a session (or a refresh token) and there is none
    badReply,        // a 2xx answer whose body is not what the protocol promises
    invalidRequest,  // the call cannot be made as asked (no stored PKCE verifier, ...); nothing sent
};
BREVLIN_ENUM_NAMES(BackendErrorKind, "BackendErrorKind", "notConfigured", "network", "api", "sessionMissing", "badReply",
                   "invalidRequest");

struct BackendError : Failure {
    BackendErrorKind kind = BackendErrorKind::network;
    int status = 0;   // the HTTP status of the answer; 0 when there was none
    QString code;     // the backend's error code: "invalid_credentials", "42501", "PGRST116", ...
    QString details;  // PostgREST's details, when given

    bool isRetryable() const { return kind == BackendErrorKind::network || status == 429 || status >= 500; }
    bool isRateLimited() const { return status == 429 || code.contains(QStringLiteral("rate_limit")); }
    // The auth service's own answer that a refresh token is invalid or revoked. Only this ends a
    // session: a refusal in any other form (a proxy's or gateway's page, a body without the auth
    // service's error code) comes from something between us and the backend.
    bool refusesRefreshToken() const;
    // The status as the auth layer compares it ("400", "429"); empty when there was no answer.
    QString statusText() const { return status > 0 ? QString::number(status) : QString(); }
    // "<message> (status <n>, code <c>)": the error's text form for log lines and failures.
    QString describe() const;

    bool operator==(const BackendError &) const = default;

    static BackendError notConfigured();
    static BackendError sessionMissing();
    static BackendError badReply(QString what);
};

template <typename T>
using BackendResult = Result<T, BackendError>;

struct BackendIdentity {
    QString id;
    QString provider;  // "email", "google", "apple", ...
    bool operator==(const BackendIdentity &) const = default;
};

struct BackendUser {
    QString id;
    std::optional<QString> email;
    std::optional<DateTime> emailConfirmedAt;
    Json userMetadata = Json::object();
    Json appMetadata = Json::object();
    std::optional<std::vector<BackendIdentity>> identities;  // none when the answer carried no list

    bool hasIdentity(const QString &provider) const;
    bool operator==(const BackendUser &) const = default;

    static std::optional<BackendUser> fromJson(const Json &json);
    Json toJson() const;
};

struct BackendSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    DateTime expiresAt;  // UTC
    BackendUser user;

    // True when the access token expires within `margin` seconds of `now` (or already has).
    bool expiresWithin(const DateTime &now, int64_t marginSeconds) const {
        return expiresAt.microsSinceEpoch() - now.microsSinceEpoch() < marginSeconds * DateTime::kMicrosPerSecond;
    }
    bool operator==(const BackendSession &) const = default;

    // Reads an auth answer ("access_token", "refresh_token", "expires_at" or "expires_in", "user").
    static std::optional<BackendSession> fromJson(const Json &json, const DateTime &now);
    Json toJson() const;
};

enum class AuthEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated, passwordRecovery };
BREVLIN_ENUM_NAMES(AuthEvent, "AuthEvent", "initialSession", "signedIn", "signedOut", "tokenRefreshed", "userUpdated",
                   "passwordRecovery");

struct AuthStateChange {
    AuthEvent event = AuthEvent::initialSession;
    std::optional<BackendSession> session;  // the session after the change; none when signed out
    bool operator==(const AuthStateChange &) const = default;
};

// The answer of a sign-in or sign-up: a user, and a session unless the backend waits for the
// e-mail address to be confirmed.
struct AuthAnswer {
    std::optional<BackendUser> user;
    std::optional<BackendSession> session;
    bool operator==(const AuthAnswer &) const = default;
};

}  // namespace brevlin
