/*
 * Translates the backend client's user and error records into the program's own terms. Errors can
 * pass two tables: mapAuthError turns a backend error into an auth key, and authErrorMessageKey
 * turns that key into a localisation key. Neither fails on unknown input; each has a fallback.
 */
#include "app/identity/auth/AuthTypes.h"

#include <utility>
#include <vector>

namespace brevlin {

namespace {
// A missing key, a JSON null, a number or metadata that is not an object all give no value; an
// empty string is kept as a value.
std::optional<QString> metadataText(const Json &metadata, const char *key) {
    if (!metadata.is_object()) return std::nullopt;
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
}  // namespace

AuthUser authUserFromBackendUser(const BackendUser &user) {
    AuthUser out;
    out.id = user.id;
    out.email = user.email.value_or(QString());
    out.displayName = metadataText(user.userMetadata, "full_name");
    out.photoUrl = metadataText(user.userMetadata, "avatar_url");
    out.emailVerified = user.emailConfirmedAt.has_value();
    // Without an identity list the answer is false, as it is for a user whose list has no "email"
    // identity.
    out.hasPassword = user.identities.has_value() && user.hasIdentity(QStringLiteral("email"));
    return out;
}

// The first match wins: the exact code, then status 429, then a code containing "rate_limit", then
// the network kind. An error with code "weak_password" and status 429 therefore gives the
// weak-password key.
QString mapAuthError(const BackendError &error) {
    static const std::vector<std::pair<QString, QString>> byCode = {
        {QStringLiteral("email_not_confirmed"), authKeys::emailNotConfirmed},
        {QStringLiteral("invalid_credentials"), authKeys::invalidCredentials},
        {QStringLiteral("email_exists"), authKeys::emailAlreadyRegistered},
        {QStringLiteral("user_already_exists"), authKeys::emailAlreadyRegistered},
        {QStringLiteral("weak_password"), authKeys::weakPassword},
        {QStringLiteral("email_address_invalid"), authKeys::invalidEmail},
    };
    for (const auto &[code, key] : byCode)
        if (error.code == code) return key;
    if (error.statusText() == QLatin1String("429")) return authKeys::rateLimited;
    if (error.code.contains(QLatin1String("rate_limit"))) return authKeys::rateLimited;
    if (error.kind == BackendErrorKind::network) return authKeys::network;
    return authKeys::generic;
}

// The cancelled, invalid-reset-code and generic keys have no entry and give `defaultKey`, as do a
// missing message and plain texts such as "Email is required".
QString authErrorMessageKey(const std::optional<QString> &message, const QString &defaultKey) {
    static const std::vector<std::pair<QString, QString>> keys = {
        {authKeys::invalidCredentials, QStringLiteral("auth_error_invalid_credentials")},
        {authKeys::emailNotConfirmed, QStringLiteral("auth_error_email_not_confirmed")},
        {authKeys::rateLimited, QStringLiteral("auth_error_rate_limited")},
        {authKeys::network, QStringLiteral("auth_error_network")},
        {authKeys::emailAlreadyRegistered, QStringLiteral("auth_error_email_already_registered")},
        {authKeys::weakPassword, QStringLiteral("auth_error_weak_password")},
        {authKeys::invalidEmail, QStringLiteral("auth_error_invalid_email")},
    };
    if (message)
        for (const auto &[failure, key] : keys)
            if (*message == failure) return key;
    return defaultKey;
}

}  // namespace brevlin
