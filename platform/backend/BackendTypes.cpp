/*
 * Turns backend errors, users and sessions into text or JSON and reads them back. Session reading
 * delegates to user reading, so a session whose user cannot be read is rejected as a whole.
 * Readers return none when a required field is missing and keep defaults for optional ones. The
 * JSON written here uses the key names the readers look for, so one reader serves both an auth
 * answer and a stored copy.
 */
#include "platform/backend/BackendTypes.h"

#include <QStringList>

namespace brevlin {

// Adds just the parts that are known: message "Slow down" with status 429 and no code gives "Slow
// down (status 429)", while status 0 without a code gives the bare message.
QString BackendError::describe() const {
    QString out = message;
    QStringList parts;
    if (status > 0) parts << QStringLiteral("status %1").arg(status);
    if (!code.isEmpty()) parts << QStringLiteral("code ") + code;
    if (!parts.isEmpty()) out += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + ')';
    return out;
}

// The inner braces fill the Failure base, which comes first in the aggregate; the rest follow in
// the order kind, status, code, details.
BackendError BackendError::notConfigured() {
    return BackendError{{QStringLiteral("The backend is not configured")}, BackendErrorKind::notConfigured, 0, {}, {}};
}

// Carries status 400 although no answer arrived, so statusText() gives "400" and isRetryable() is
// false.
BackendError BackendError::sessionMissing() {
    return BackendError{{QStringLiteral("Auth session missing!")}, BackendErrorKind::sessionMissing, 400, {}, {}};
}

BackendError BackendError::badReply(QString what) {
    return BackendError{{std::move(what)}, BackendErrorKind::badReply, 0, {}, {}};
}

bool BackendError::refusesRefreshToken() const {
    // The codes of the current auth service, and "invalid_grant" of its older OAuth-style answer.
    static const QStringList kRefusals{QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
                                       QStringLiteral("session_not_found"), QStringLiteral("session_expired"),
                                       QStringLiteral("invalid_grant")};
    // A 429 says nothing about the token, so it is excluded whatever its code. Status 400 with
    // "session_expired" is a refusal; status 503 with the same code is not.
    return kind == BackendErrorKind::api && status >= 400 && status < 500 && status != 429 && kRefusals.contains(code);
}

// False also when no identity list is held, so a caller that must tell "unknown" from "not linked"
// has to check identities itself.
bool BackendUser::hasIdentity(const QString &provider) const {
    if (!identities) return false;
    for (const auto &i : *identities)
        if (i.provider == provider) return true;
    return false;
}

// Only the id is required. Metadata of the wrong type leaves the empty object in place.
std::optional<BackendUser> BackendUser::fromJson(const Json &json) {
    if (!json.is_object()) return std::nullopt;
    const QString id = jsonString(json, "id");
    if (id.isEmpty()) return std::nullopt;
    BackendUser u;
    u.id = id;
    u.email = jsonOptString(json, "email");
    if (const auto confirmed = jsonOptString(json, "email_confirmed_at"); confirmed && !confirmed->isEmpty())
        u.emailConfirmedAt = DateTime::parseIso(*confirmed, true);
    if (json.contains("user_metadata") && json["user_metadata"].is_object()) u.userMetadata = json["user_metadata"];
    if (json.contains("app_metadata") && json["app_metadata"].is_object()) u.appMetadata = json["app_metadata"];
    // An empty array yields an empty list, a missing key yields none; toJson() keeps that
    // difference by omitting the key.
    if (json.contains("identities") && json["identities"].is_array()) {
        std::vector<BackendIdentity> list;
        for (const auto &i : json["identities"])
            if (i.is_object()) list.push_back({jsonString(i, "id"), jsonString(i, "provider")});
        u.identities = std::move(list);
    }
    return u;
}

Json BackendUser::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["email"] = email ? Json(toStd(*email)) : Json(nullptr);
    j["email_confirmed_at"] = emailConfirmedAt ? Json(toStd(emailConfirmedAt->toUtc().toIso())) : Json(nullptr);
    j["user_metadata"] = userMetadata;
    j["app_metadata"] = appMetadata;
    if (identities) {
        Json list = Json::array();
        for (const auto &i : *identities) list.push_back({{"id", toStd(i.id)}, {"provider", toStd(i.provider)}});
        j["identities"] = std::move(list);
    }
    return j;
}

// Needs an access token, a readable user and an expiry; an empty refresh token is accepted. A
// session already expired is still returned, since the expiry is not compared with now.
std::optional<BackendSession> BackendSession::fromJson(const Json &json, const DateTime &now) {
    if (!json.is_object()) return std::nullopt;
    BackendSession s;
    s.accessToken = jsonString(json, "access_token");
    s.refreshToken = jsonString(json, "refresh_token");
    if (s.accessToken.isEmpty()) return std::nullopt;
    s.tokenType = jsonString(json, "token_type", QStringLiteral("bearer"));
    const auto user = BackendUser::fromJson(json.value("user", Json()));
    if (!user) return std::nullopt;
    s.user = *user;
    // The absolute time wins, because it stays right when a stored session is read later. With
    // expires_in alone, 3600 read at 12:00 gives 13:00, so now must be the time of the answer.
    if (json.contains("expires_at") && json["expires_at"].is_number()) {
        s.expiresAt = DateTime::fromMicros(json["expires_at"].get<int64_t>() * DateTime::kMicrosPerSecond, true);
    } else if (json.contains("expires_in") && json["expires_in"].is_number()) {
        s.expiresAt = now.toUtc().addSeconds(json["expires_in"].get<int64_t>());
    } else {
        return std::nullopt;
    }
    return s;
}

Json BackendSession::toJson() const {
    return Json{{"access_token", toStd(accessToken)},
                {"refresh_token", toStd(refreshToken)},
                {"token_type", toStd(tokenType)},
                {"expires_at", expiresAt.microsSinceEpoch() / DateTime::kMicrosPerSecond},
                {"user", user.toJson()}};
}

}  // namespace brevlin
