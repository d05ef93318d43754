#include "tests/support/backend/FakeBackend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

namespace brevlin::test {

namespace {

// Uses the URL-safe alphabet without padding, as JWT parts and PKCE challenges are written: the
// single byte "f" gives "Zg", not "Zg==". The pkce grant compares this text directly with the
// stored challenge.
QString b64url(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The alphabet has 62 characters and bounded(62) gives 0 to 61, so the array's closing NUL is not
// picked.
QString randomText(int length) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return out;
}

// A null body is sent as no bytes at all, not as the text "null".
HttpReply jsonReply(int status, const Json &body) {
    HttpReply r = HttpReply::json(body.is_null() ? QByteArray() : toJsonBytes(body), status);
    return r;
}

// GoTrue's error shape.
HttpReply authError(int status, const QString &code, const QString &message) {
    return jsonReply(status, Json{{"code", status}, {"error_code", toStd(code)}, {"msg", toStd(message)}});
}

}  // namespace

// The "code" key is left out when no code is given, so a client sees it as absent and not as an
// empty string.
FakeReply FakeReply::error(int status, QString message, QString code) {
    Json body{{"message", toStd(message)}};
    if (!code.isEmpty()) body["code"] = toStd(code);
    return FakeReply{status, std::move(body)};
}

FakeBackend::FakeBackend(QString anonKey)
    : m_anonKey(std::move(anonKey)), m_wsServer(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode) {
    // Ordinary requests go to handle(); a request to upgrade hands its TCP socket to
    // onSocketUpgrade(). Both handlers capture this, so they hold only as long as the fake does.
    m_http.setHandler([this](const HttpRequestSeen &r) { return handle(r); });
    m_http.setUpgradeHandler([this](QTcpSocket *s) { onSocketUpgrade(s); });
    connect(&m_wsServer, &QWebSocketServer::newConnection, this, &FakeBackend::onNewSocket);
    installDefaults();
}

FakeBackend::~FakeBackend() {
    // The server's sockets have no parent: they go with the fake.
    for (auto &s : m_sockets) {
        // Disconnecting comes first: abort() can emit signals, and a slot of this half-destroyed
        // object must not run while the loop walks m_sockets.
        s.socket->disconnect(this);
        s.socket->abort();
        delete s.socket;
    }
}

QUrl FakeBackend::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_http.port())); }

// Qt gives milliseconds, and the added zeros bring the fraction to microseconds: ".123" becomes
// ".123000+00:00". The fixed offset is right because the time is taken in UTC.
QString FakeBackend::nowIso() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000+00:00");
}

QString FakeBackend::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// ---- users and tokens -----------------------------------------------------------------------

QString FakeBackend::addUser(FakeUserSpec spec) {
    // The address is stored in lower case because userIdByEmail() lowers the one it is given, not
    // the stored one. Nothing here looks for an existing user with the same address; /signup does
    // that before calling. The password is kept inside the user's JSON, so replies must go through
    // userJson().
    const QString id = newId();
    Json identities = Json::array();
    for (const auto &p : spec.providers) identities.push_back({{"id", toStd(newId())}, {"provider", toStd(p)}});
    m_users[id] = Json{{"id", toStd(id)},
                       {"aud", "authenticated"},
                       {"role", "authenticated"},
                       {"email", toStd(spec.email.toLower())},
                       {"email_confirmed_at", spec.confirmed ? Json(toStd(nowIso())) : Json(nullptr)},
                       {"app_metadata", {{"provider", "email"}}},
                       {"user_metadata", spec.metadata},
                       {"identities", identities},
                       {"password", toStd(spec.password)}};
    return id;
}

// Returns a copy of the whole record, password included, or nothing for an unknown id.
std::optional<Json> FakeBackend::user(const QString &userId) const {
    const auto it = m_users.find(userId);
    return it == m_users.end() ? std::nullopt : std::optional(it->second);
}

std::optional<QString> FakeBackend::userIdByEmail(const QString &email) const {
    for (const auto &[id, u] : m_users)
        if (jsonString(u, "email") == email.toLower()) return id;
    return std::nullopt;
}

// Strips the password from a copy, leaving the stored user whole. The id must exist, since at()
// throws otherwise.
Json FakeBackend::userJson(const QString &userId) const {
    Json u = m_users.at(userId);
    u.erase("password");
    return u;
}

// Each call starts a session of its own, so a test can sign one user in on several devices.
FakeTokens FakeBackend::issueSession(const QString &userId) { return issueTokens(userId, newId()); }

FakeTokens FakeBackend::issueTokens(const QString &userId, const QString &sessionId) {
    // The token has the three parts of a JWT, with claims a client can read, but its signature is
    // random text. The fake does not read "exp" back: a token expires here when its flag in
    // m_accessTokens is set, however much time has passed. The random part also keeps two tokens
    // made for one session in the same second apart as map keys.
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + m_tokenLifetime;
    const Json claims{{"sub", toStd(userId)}, {"exp", exp}, {"role", "authenticated"}, {"session_id", toStd(sessionId)}};
    const QString access = b64url(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64url(toJsonBytes(claims)) + '.' +
                           b64url(randomText(32).toLatin1());
    const QString refresh = randomText(12);
    m_accessTokens[access] = AccessToken{userId, sessionId, false};
    m_refreshTokens[refresh] = RefreshToken{userId, sessionId};
    return FakeTokens{access, refresh};
}

// A refresh stays in its session, so signing out ends the tokens issued by refreshes too.
Json FakeBackend::sessionJson(const QString &userId, QString sessionId) {
    // An empty session id means a new sign-in and gets a fresh one; the refresh grant passes the
    // id of the token it used.
    const FakeTokens t = issueTokens(userId, sessionId.isEmpty() ? newId() : sessionId);
    return Json{{"access_token", toStd(t.accessToken)},
                {"token_type", "bearer"},
                {"expires_in", m_tokenLifetime},
                {"expires_at", QDateTime::currentSecsSinceEpoch() + m_tokenLifetime},
                {"refresh_token", toStd(t.refreshToken)},
                {"user", userJson(userId)}};
}

// What a sign-up with a confirmed address answers while confirmation is on: a user that looks
// new, so the answer does not tell whether the address is registered.
Json FakeBackend::standInUserJson(const QString &email) const {
    const std::string now = toStd(nowIso());
    // Nothing is stored: the id is new on each call and leads to no user in m_users.
    return Json{{"id", toStd(newId())},
                {"aud", "authenticated"},
                {"role", "authenticated"},
                {"email", toStd(email)},
                {"phone", ""},
                {"confirmation_sent_at", now},
                {"app_metadata", {{"provider", "email"}, {"providers", Json::array({"email"})}}},
                {"user_metadata", Json::object()},
                {"identities", Json::array()},
                {"created_at", now},
                {"updated_at", now},
                {"is_anonymous", false}};
}

// Chooses sessions by their access tokens, then drops the refresh tokens of those sessions. Access
// tokens stay in the map, and identifyToken() reports their session as ended. After a sign-in and
// one refresh, two access tokens share a session id, so the list may hold it twice, which changes
// nothing.
void FakeBackend::endSessions(const std::function<bool(const AccessToken &)> &which) {
    QStringList ended;
    for (auto &[token, a] : m_accessTokens)
        if (which(a)) ended << a.sessionId;
    std::erase_if(m_refreshTokens, [&](const auto &e) { return ended.contains(e.second.sessionId); });
    m_endedSessions.insert(ended.begin(), ended.end());
}

// Sets the flag and leaves the refresh token usable, so a test can watch the client renew its
// session. An unknown token is ignored.
void FakeBackend::expireAccessToken(const QString &accessToken) {
    if (auto it = m_accessTokens.find(accessToken); it != m_accessTokens.end()) it->second.expired = true;
}

// Covers all of the user's sessions, again without touching their refresh tokens.
void FakeBackend::expireAccessTokensOf(const QString &userId) {
    for (auto &[t, a] : m_accessTokens)
        if (a.userId == userId) a.expired = true;
}

// The sessions are not marked as ended: access tokens go on working, and the next refresh is
// answered with refresh_token_not_found.
void FakeBackend::revokeRefreshTokensOf(const QString &userId) {
    std::erase_if(m_refreshTokens, [&](const auto &e) { return e.second.userId == userId; });
}

// The challenge is kept with the code until the pkce grant brings a verifier that hashes to it.
QString FakeBackend::issueAuthCode(const QString &userId, const QString &codeChallenge) {
    const QString code = newId();
    m_authCodes[code] = {userId, codeChallenge};
    return code;
}

// hashedNonce is the SHA-256 of the nonce in lower-case hex, as the id_token grant computes it. If
// it is empty, that grant skips the nonce check.
void FakeBackend::registerIdToken(const QString &idToken, const QString &userId, const QString &hashedNonce) {
    m_idTokens[idToken] = {userId, hashedNonce};
}

// ---- faults and observation ------------------------------------------------------------------

void FakeBackend::failNext(int status, Json body, QString pathPrefix) {
    // Faults wait in order. Each is used up by the first request whose path starts with its
    // prefix, if no earlier fault matches that request; an empty prefix matches any path.
    m_faults.push_back(Fault{std::move(pathPrefix), status, std::move(body), 0, false});
}

// ms must be above 0, since that is how handle() tells a delay from a failure reply.
void FakeBackend::delayNext(int ms, QString pathPrefix) { m_faults.push_back(Fault{std::move(pathPrefix), 0, {}, ms, false}); }

void FakeBackend::dropNext(QString pathPrefix) { m_faults.push_back(Fault{std::move(pathPrefix), 0, {}, 0, true}); }

// Compares with the whole target, query string included, whereas a fault's prefix is compared with
// the path alone.
int FakeBackend::requestCount(const QString &pathPrefix) const {
    int n = 0;
    for (const auto &r : m_http.requests())
        if (QString::fromLatin1(r.target).startsWith(pathPrefix)) ++n;
    return n;
}

// ---- dispatch ----------------------------------------------------------------------------------

FakeBackend::Identity FakeBackend::identifyToken(const QString &token) const {
    // The anon key also serves as a bearer token, for a caller without a user, so it is tested
    // before the issued tokens.
    if (token == m_anonKey) return Identity{Identity::anon, {}, {}};
    const auto it = m_accessTokens.find(token);
    if (it == m_accessTokens.end()) return Identity{Identity::invalid, {}, token};
    // A token whose user is no longer in m_users is treated like an expired one. A token of an
    // ended session still identifies its user, with a flag that handle() acts on for auth paths.
    if (it->second.expired || !m_users.count(it->second.userId)) return Identity{Identity::expired, it->second.userId, token};
    return Identity{Identity::user, it->second.userId, token, m_endedSessions.count(it->second.sessionId) > 0};
}

FakeBackend::Identity FakeBackend::identify(const HttpRequestSeen &request) const {
    // The key is checked before the bearer, and a wrong key counts as a missing one. With the
    // right key and no Authorization header the caller is anon; a header of another scheme is
    // invalid.
    if (request.header("apikey") != m_anonKey.toUtf8()) return Identity{Identity::missingKey, {}, {}};
    const QByteArray auth = request.header("Authorization");
    if (auth.isEmpty()) return Identity{Identity::anon, {}, {}};
    if (!auth.startsWith("Bearer ")) return Identity{Identity::invalid, {}, {}};
    return identifyToken(QString::fromUtf8(auth.mid(7)));
}

HttpReply FakeBackend::handle(const HttpRequestSeen &request) {
    const QString target = QString::fromLatin1(request.target);
    // Routing and faults use the part before the "?": "/auth/v1/token?grant_type=password" becomes
    // "/auth/v1/token".
    const QString path = target.section('?', 0, 0);

    const Identity who = identify(request);
    // The browser opens the authorize address without the key, as the real gateway allows.
    const bool browserAuthorize = m_oauthUser && path == "/auth/v1/authorize";
    // This comes before the faults, so a request refused for its key uses none of them up.
    if (who.kind == Identity::missingKey && !browserAuthorize)
        return jsonReply(401, Json{{"message", "No API key found in request"},
                                   {"hint", "No `apikey` request header or url param was found."}});

    int delayMs = 0;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!path.startsWith(it->prefix)) continue;
        // The fault is copied because erase() invalidates the iterator. Each branch below leaves
        // the loop, so the iterator is not advanced after that.
        const Fault f = *it;
        m_faults.erase(it);
        if (f.drop) {
            // The header announces 100 bytes, far more than the "{}" body, and the drop is set at
            // byte 0, so what arrives cannot pass for a complete reply.
            HttpReply r = jsonReply(200, Json::object());
            r.dropAfterBytes = 0;
            r.headers.append(std::pair<QByteArray, QByteArray>("Content-Length", "100"));
            return r;
        }
        // Leaves the loop instead of returning: the request is then handled as usual and its
        // effects happen now, while the delay is put on the reply.
        if (f.delayMs > 0) {
            delayMs = f.delayMs;
            break;
        }
        return jsonReply(f.status, f.body);
    }

    HttpReply reply;
    // A client must be able to renew or replace a session while it still sends a stale token, so
    // the sign-in endpoints let one through. Elsewhere the refusal takes the shape of the service
    // asked: GoTrue's under /auth/v1, PostgREST's PGRST301 for the rest.
    if (who.kind == Identity::invalid || who.kind == Identity::expired) {
        // Sign-in endpoints ignore the bearer; everything else refuses a bad token.
        const bool tokenEndpoint = path == "/auth/v1/token" || path == "/auth/v1/signup" || path == "/auth/v1/recover" ||
                                   path == "/auth/v1/verify";
        if (!tokenEndpoint) {
            const QString why = who.kind == Identity::expired ? QStringLiteral("JWT expired") : QStringLiteral("invalid JWT");
            if (path.startsWith("/auth/v1"))
                reply = authError(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: ") + why);
            else
                reply = jsonReply(401, Json{{"code", "PGRST301"}, {"message", toStd(why)}});
            reply.delayMs = delayMs;
            return reply;
        }
    }

    // An ended session is refused on auth paths other than the sign-in ones, while tables,
    // procedures and functions still accept its access token until that expires. The rpc prefix is
    // tested before "/rest/v1/", which would match it too. Each mid() cuts off the prefix: 8
    // characters for "/auth/v1", which leaves "/token" with its slash, and 13, 9 and 14 for the
    // others, which leave a bare name to percent-decode.
    if (who.sessionEnded && path.startsWith("/auth/v1/") && path != "/auth/v1/token" && path != "/auth/v1/signup" &&
        path != "/auth/v1/recover" && path != "/auth/v1/verify")
        reply = authError(403, QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"));
    else if (path.startsWith("/auth/v1/"))
        reply = handleAuth(request, path.mid(8), who);
    else if (path.startsWith("/rest/v1/rpc/"))
        reply = handleRpc(request, QUrl::fromPercentEncoding(path.mid(13).toLatin1()), who);
    else if (path.startsWith("/rest/v1/"))
        reply = handleRest(request, QUrl::fromPercentEncoding(path.mid(9).toLatin1()), who);
    else if (path.startsWith("/functions/v1/"))
        reply = handleFunction(request, QUrl::fromPercentEncoding(path.mid(14).toLatin1()), who);
    else
        reply = jsonReply(404, Json{{"message", "no route"}});
    reply.delayMs = delayMs;
    return reply;
}

// ---- auth ------------------------------------------------------------------------------------

HttpReply FakeBackend::handleAuth(const HttpRequestSeen &request, const QString &path, const Identity &who) {
    // A body that is empty or not JSON becomes an empty object, so the checks below answer it as a
    // request without fields.
    const Json body = parseJson(request.body).value_or(Json::object());
    const QString grant = request.query(QStringLiteral("grant_type"));
    const auto sha256Hex = [](const QString &s) {
        return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256).toHex());
    };

    if (path == "/token" && request.method == "POST") {
        if (grant == "password") {
            // An unknown address and a wrong password get the same answer. Confirmation is looked
            // at after the password, so a caller without the right password is not told that the
            // address is unconfirmed.
            const auto id = userIdByEmail(jsonString(body, "email"));
            if (!id || jsonString(m_users[*id], "password") != jsonString(body, "password"))
                return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
            if (m_users[*id]["email_confirmed_at"].is_null())
                return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
            return jsonReply(200, sessionJson(*id));
        }
        if (grant == "refresh_token") {
            const auto it = m_refreshTokens.find(jsonString(body, "refresh_token"));
            if (it == m_refreshTokens.end())
                return authError(400, QStringLiteral("refresh_token_not_found"),
                                 QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            // Copied before the erase, which destroys the entry. The new pair keeps this session
            // id, so a later sign-out reaches it.
            const RefreshToken used = it->second;
            m_refreshTokens.erase(it);  // rotation: a refresh token works once
            return jsonReply(200, sessionJson(used.userId, used.sessionId));
        }
        if (grant == "pkce") {
            // The verifier's SHA-256 in base64url must equal the challenge stored with the code. A
            // wrong verifier leaves the code in place; a right one uses it up.
            const auto it = m_authCodes.find(jsonString(body, "auth_code"));
            if (it == m_authCodes.end() ||
                b64url(QCryptographicHash::hash(jsonString(body, "code_verifier").toUtf8(), QCryptographicHash::Sha256)) !=
                    it->second.second)
                return authError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"));
            // Copied first, since erasing the code destroys the entry that holds the user id.
            const QString userId = it->second.first;
            m_authCodes.erase(it);
            return jsonReply(200, sessionJson(userId));
        }
        if (grant == "id_token") {
            const auto it = m_idTokens.find(jsonString(body, "id_token"));
            if (it == m_idTokens.end()) return authError(400, QStringLiteral("bad_oauth_callback"), QStringLiteral("Bad ID token"));
            // The client sends the plain nonce, which is hashed here and compared with the
            // registered hash. The ID token stays registered after use, so it can sign in again.
            if (!it->second.second.isEmpty() && sha256Hex(jsonString(body, "nonce")) != it->second.second)
                return authError(400, QStringLiteral("bad_oauth_callback"), QStringLiteral("Nonces mismatch"));
            return jsonReply(200, sessionJson(it->second.first));
        }
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
    }
    if (path == "/signup" && request.method == "POST") {
        const QString email = jsonString(body, "email").toLower();
        if (!email.contains('@')) return authError(400, QStringLiteral("email_address_invalid"), QStringLiteral("Email address is invalid"));
        // The password rule comes before the lookup, so a short password gets the same answer for
        // known and unknown addresses.
        if (jsonString(body, "password").size() < 6)
            return authError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."));
        if (const auto existing = userIdByEmail(email)) {
            // An unconfirmed address gets its confirmation again, its user unchanged.
            if (m_users[*existing]["email_confirmed_at"].is_null()) {
                // The new code replaces any earlier one for this address, so an older mail stops
                // working.
                mail(email, QStringLiteral("signup"));
                return jsonReply(200, userJson(*existing));
            }
            if (m_autoConfirm) return authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
            return jsonReply(200, standInUserJson(email));
        }
        // With m_autoConfirm the reply is a whole session. Without it the reply is the bare user,
        // and a session comes from /verify with the mailed code.
        const QString id = addUser(FakeUserSpec{email, jsonString(body, "password"), m_autoConfirm});
        if (!m_autoConfirm) mail(email, QStringLiteral("signup"));
        return jsonReply(200, m_autoConfirm ? sessionJson(id) : userJson(id));
    }
    if (path == "/recover" && request.method == "POST") {
        const QString email = jsonString(body, "email").toLower();
        // Mail goes out for a known address, yet the reply is the same either way, so it does not
        // reveal who is registered.
        if (userIdByEmail(email)) mail(email, QStringLiteral("recovery"));
        return jsonReply(200, Json::object());
    }
    if (path == "/verify" && request.method == "POST") {
        const QString email = jsonString(body, "email").toLower();
        const auto id = userIdByEmail(email);
        // value() gives an empty string when no code was mailed, so the isEmpty() test keeps a
        // request without a token from matching it.
        if (!id || m_emailedCodes.value(email).isEmpty() || m_emailedCodes.value(email) != jsonString(body, "token"))
            return authError(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
        // A code works once. It is removed after the match, so a wrong guess leaves it valid.
        m_emailedCodes.remove(email);
        // The "signup" type also confirms the address, which the password grant requires; other
        // types just sign the user in.
        if (jsonString(body, "type") == QLatin1String("signup")) m_users[*id]["email_confirmed_at"] = toStd(nowIso());
        return jsonReply(200, sessionJson(*id));
    }
    if (path == "/authorize" && request.method == "GET" && m_oauthUser) {
        QUrl target(request.query(QStringLiteral("redirect_to")));
        // The preset user stands for someone who has already agreed, so the redirect comes at
        // once. The code is tied to the challenge in the request, and setQuery() replaces any
        // query that redirect_to carried.
        target.setQuery(QStringLiteral("code=") + issueAuthCode(*m_oauthUser, request.query(QStringLiteral("code_challenge"))));
        HttpReply r;
        r.status = 302;
        r.headers.append({"Location", target.toEncoded()});
        return r;
    }
    if (path == "/authorize" && request.method == "GET") {
        return jsonReply(400, Json{{"msg", "the fake backend signs in through issueAuthCode"}});
    }
    if (path == "/user") {
        // A caller with just the anon key gets this far but has no user to read or change.
        if (who.kind != Identity::user) return authError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));
        if (request.method == "PUT") {
            Json &u = m_users[who.userId];
            if (body.contains("password")) {
                // Both password checks return before anything is written, so a refused update
                // changes nothing, even if it also carries an e-mail address or data.
                const QString pw = jsonString(body, "password");
                if (pw == jsonString(u, "password"))
                    return authError(422, QStringLiteral("same_password"), QStringLiteral("New password should be different from the old password."));
                if (pw.size() < 6)
                    return authError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."));
                u["password"] = toStd(pw);
                // A first password (an account made with Google) gives the user an e-mail identity.
                Json &ids = u["identities"];
                if (!ids.is_array()) ids = Json::array();
                const bool hasEmail = std::any_of(ids.begin(), ids.end(), [](const Json &i) {
                    return i.is_object() && i.value("provider", std::string()) == "email";
                });
                if (!hasEmail) ids.push_back({{"id", toStd(newId())}, {"provider", "email"}});
            }
            if (body.contains("email")) u["email"] = body["email"];
            // Merged key by key: metadata that the request does not name stays as it is.
            if (body.contains("data") && body["data"].is_object())
                for (const auto &[k, v] : body["data"].items()) u["user_metadata"][k] = v;
        }
        return jsonReply(200, userJson(who.userId));
    }
    if (path == "/logout" && request.method == "POST") {
        if (who.kind != Identity::user) return authError(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
        // The access tokens stay good until they expire; only the refresh tokens and the
        // sessions end.
        const QString scope = request.query(QStringLiteral("scope"));
        // The token is known to be in the map, since identifyToken() found it there. For a user
        // signed in on devices A and B, a logout from A ends A with "local", B with "others", and
        // both with "global" or no scope.
        const QString sessionId = m_accessTokens[who.accessToken].sessionId;
        const QString userId = who.userId;
        if (scope == "local")
            endSessions([&](const AccessToken &a) { return a.sessionId == sessionId; });
        else if (scope == "others")
            endSessions([&](const AccessToken &a) { return a.userId == userId && a.sessionId != sessionId; });
        else if (scope.isEmpty() || scope == "global")
            endSessions([&](const AccessToken &a) { return a.userId == userId; });
        else
            return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
        HttpReply r;
        r.status = 204;
        return r;
    }
    return authError(404, QStringLiteral("not_found"), QStringLiteral("no such auth endpoint"));
}

QString FakeBackend::mail(const QString &email, const QString &kind, QString code) {
    // 100000 plus 0 to 899999 gives 100000 to 999999: six digits with no leading zero.
    if (code.isEmpty()) code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
    // An address has one code at a time, shared by sign-up and recovery. /verify looks it up by
    // the lower-case address, so callers must pass it that way.
    m_emailedCodes[email] = code;
    // Called after the code is stored, so an observer can use it straight away.
    if (m_mailObserver) m_mailObserver(email, kind, code);
    return code;
}

// ---- procedures and functions ----------------------------------------------------------------

HttpReply FakeBackend::handleRpc(const HttpRequestSeen &request, const QString &name, const Identity &who) {
    const auto it = m_rpcs.find(name);
    if (it == m_rpcs.end())
        return jsonReply(404, Json{{"code", "PGRST202"},
                                   {"message", toStd(QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name))}});
    const auto args = parseJson(request.body);
    // Arguments that do not parse become an empty object. The user id is absent for an anon
    // caller, which lets a handler tell the two apart, and the reference to the fake lets it work
    // on the same state as the other routes.
    const FakeCall call{name, args.value_or(Json::object()),
                        who.kind == Identity::user ? std::optional(who.userId) : std::nullopt, *this};
    const FakeReply r = it->second(call);
    return jsonReply(r.status, r.body);
}

HttpReply FakeBackend::handleFunction(const HttpRequestSeen &request, const QString &name, const Identity &who) {
    // Functions have a registry of their own, so a procedure of the same name does not answer
    // here. Calls are built as for procedures, and the handler's status and body are passed on
    // unchanged.
    const auto it = m_functions.find(name);
    if (it == m_functions.end()) return jsonReply(404, Json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
    const FakeCall call{name, parseJson(request.body).value_or(Json::object()),
                        who.kind == Identity::user ? std::optional(who.userId) : std::nullopt, *this};
    const FakeReply r = it->second(call);
    return jsonReply(r.status, r.body);
}

}  // namespace brevlin::test
