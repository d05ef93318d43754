// The auth half of SupabaseClient: GoTrue's endpoints under "/auth/v1", the session's life in
// protected storage, and the refresh ahead of expiry.

#include "app/core/AppLogger.h"
#include "platform/backend/Pkce.h"
#include "platform/backend/SupabaseClient.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace brevlin {

namespace {

// Log tag of the auth steps; it holds the same text as kTag in SupabaseClient.cpp, so lines logged
// from either half of the class appear under one name.
const QString kAuthTag = QStringLiteral("SupabaseClient");

// Percent-encodes one query value. The text becomes UTF-8 first and the result is plain ASCII, so
// reading it back as Latin-1 loses nothing. A "+" turns into "%2B" and an "&" into "%26", so
// neither can be read as a space or as the start of another parameter.
QString authPct(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The result type cannot be deduced from the error, so each call site names it; a failure of one
// result type is passed on as another by rewrapping its BackendError.
template <typename T>
BackendResult<T> fail(BackendError e) { return BackendResult<T>::failure(std::move(e)); }

// A sign-up or verification answer is either a session or, while the address waits for its
// confirmation, the user alone (at the top level or under "user").
std::optional<BackendUser> userOf(const Json &answer) {
    // The nested object is tried first, because a wrapping answer has no user fields at its top
    // level. When neither form parses, the result is empty and the caller still reports success,
    // only without a user.
    if (answer.is_object() && answer.contains("user") && answer["user"].is_object())
        return BackendUser::fromJson(answer["user"]);
    return BackendUser::fromJson(answer);
}

}  // namespace

// Loads the stored session at start-up and announces the outcome once, as initialSession. Without
// a configuration there is nothing to load, but the event still goes out, with an empty session,
// so listeners waiting for it are released.
QCoro::Task<void> SupabaseClient::restoreSession() {
    if (isConfigured()) {
        // Mutes publish() and keeps scheduleAutoRefresh() from arming a timer while the stored
        // session is read and possibly refreshed. An event raised meanwhile is dropped, not
        // queued; initialSession then carries the state that resulted.
        m_restoring = true;
        const auto stored = co_await m_store.readSession(now());
        if (!stored) {
            logError(QStringLiteral("The stored session could not be read: ") + stored.failure().message, kAuthTag);
        } else if (stored.value()) {
            // Must be set before the refresh, since refreshSession() takes the refresh token from
            // m_session. After a refresh that failed for want of a network the old session stays
            // here; after a refused refresh token doRefresh() has already emptied it.
            m_session = *stored.value();
            if (m_session->expiresWithin(now(), kExpiryMarginSeconds)) co_await refreshSession();
        }
        // Has to be cleared before the next call and before initialSession is published: both
        // return early while it is set.
        m_restoring = false;
        scheduleAutoRefresh();
        if (m_realtime) m_realtime->accessTokenChanged();
    }
    publish(AuthEvent::initialSession);
}

// Sends the event together with the session as it stands now, so callers change m_session first
// and publish afterwards.
void SupabaseClient::publish(AuthEvent event) {
    if (m_restoring) return;
    m_authChanges.publish(AuthStateChange{event, m_session});
}

// Installs a new or changed session for every sign-in, refresh and user update. Memory comes
// first, because the timer reads expiresAt, the realtime client reads the access token and
// publish() reads the session from m_session. Storage comes last, so listeners do not wait for it
// and a failed write costs persistence but not the sign-in.
QCoro::Task<void> SupabaseClient::setSession(BackendSession session, AuthEvent event) {
    m_session = session;
    scheduleAutoRefresh();
    if (m_realtime) m_realtime->accessTokenChanged();
    publish(event);
    const auto written = co_await m_store.writeSession(std::move(session));
    if (!written)
        logError(QStringLiteral("The session is kept for this run only; protected storage failed: ") +
                     written.failure().message,
                 kAuthTag);
}

// Ends the session locally, without contacting the server. The session and its timer go before
// listeners are told, so none of them sees the old token through currentSession() and no scheduled
// refresh remains for it.
QCoro::Task<void> SupabaseClient::dropSession() {
    m_session.reset();
    m_refreshTimer.reset();
    if (m_realtime) m_realtime->accessTokenChanged();
    publish(AuthEvent::signedOut);
    const auto removed = co_await m_store.removeSession();
    if (!removed) logError(QStringLiteral("The stored session could not be removed: ") + removed.failure().message, kAuthTag);
    // The verifier goes as well, in memory and in storage, so an OAuth sign-in or an e-mailed code
    // still under way can no longer be exchanged after this sign-out.
    m_heldVerifier.reset();
    co_await m_store.removeVerifier();
}

// Shared path of the password, PKCE and ID-token sign-ins: posts the grant, reads the session from
// the answer and installs it before returning, so currentSession() is already up to date for the
// caller. A success always carries a session, which exchangeCodeForSession() relies on. The
// missing configuration is caught by send(). Parameters are taken by value because they must
// outlive the suspension at co_await.
QCoro::Task<BackendResult<AuthAnswer>> SupabaseClient::tokenGrant(QString grantType, Json body, AuthEvent event) {
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/token");
    call.encodedQuery = QStringLiteral("grant_type=") + authPct(grantType);
    call.body = std::move(body);
    // An explicit bearer keeps send() from asking bearerForRequest(), which would use the token of
    // an earlier session and might refresh it first.
    call.bearer = m_options.settings.anonKey;
    auto answer = co_await send(std::move(call));
    if (!answer) {
        logFailure(QStringLiteral("Auth grant ") + grantType, answer.failure());
        co_return fail<AuthAnswer>(answer.failure());
    }
    auto session = BackendSession::fromJson(answer.value(), now());
    // A successful status without a readable session counts as a failure and leaves the current
    // session untouched.
    if (!session) co_return fail<AuthAnswer>(BackendError::badReply(QStringLiteral("The auth answer holds no session")));
    co_await setSession(*session, event);
    co_return BackendResult<AuthAnswer>::success(AuthAnswer{session->user, session});
}

QCoro::Task<BackendResult<AuthAnswer>> SupabaseClient::signInWithPassword(QString email, QString password) {
    Json body{{"email", toStd(email)}, {"password", toStd(password)}, {"gotrue_meta_security", Json::object()}};
    const QString grant = QStringLiteral("password");
    co_return co_await tokenGrant(grant, std::move(body), AuthEvent::signedIn);
}

// Creates the secret half of a PKCE flow, keeps it and returns the public half for the request.
// There is one slot, so starting a second flow replaces the verifier of the first, and a code
// belonging to the first no longer matches.
QCoro::Task<BackendResult<QString>> SupabaseClient::storeNewVerifier() {
    const QString verifier = newPkceVerifier();
    const auto stored = co_await m_store.writeVerifier(verifier);
    // A verifier held from an earlier flow must go even when the write succeeds:
    // exchangeCodeForSession() prefers the held one and would otherwise pair an old verifier with
    // the new code.
    m_heldVerifier.reset();
    if (!stored) {
        // Like the session, the verifier is kept for this run when protected storage fails: a
        // sign-up or a recovery e-mail goes on, and a sign-in that comes back in this run still
        // completes.
        logError(QStringLiteral("The sign-in verifier is kept for this run only; protected storage failed: ") +
                     stored.failure().message,
                 kAuthTag);
        m_heldVerifier = verifier;
    }
    co_return BackendResult<QString>::success(pkceChallenge(verifier));
}

// Registers an address. The answer decides the outcome: with a session the user is signed in at
// once, and without one the result holds just the user and no event is published, because the
// address still awaits confirmation. The code from the confirmation link can then be redeemed by
// exchangeCodeForSession().
QCoro::Task<BackendResult<AuthAnswer>> SupabaseClient::signUp(QString email, QString password,
                                                              std::optional<QString> emailRedirectTo) {
    if (!isConfigured()) co_return fail<AuthAnswer>(BackendError::notConfigured());
    // The verifier is kept before the request goes out, so it is in place by the time a link from
    // the e-mail can come back.
    const auto challenge = co_await storeNewVerifier();
    if (!challenge) co_return fail<AuthAnswer>(challenge.failure());
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/signup");
    if (emailRedirectTo) call.encodedQuery = QStringLiteral("redirect_to=") + authPct(*emailRedirectTo);
    call.body = Json{{"email", toStd(email)},
                     {"password", toStd(password)},
                     {"data", Json::object()},
                     {"code_challenge", toStd(challenge.value())},
                     {"code_challenge_method", "s256"}};
    call.bearer = m_options.settings.anonKey;
    auto answer = co_await send(std::move(call));
    if (!answer) {
        logFailure(QStringLiteral("Sign-up"), answer.failure());
        co_return fail<AuthAnswer>(answer.failure());
    }
    if (auto session = BackendSession::fromJson(answer.value(), now())) {
        co_await setSession(*session, AuthEvent::signedIn);
        co_return BackendResult<AuthAnswer>::success(AuthAnswer{session->user, session});
    }
    co_return BackendResult<AuthAnswer>::success(AuthAnswer{userOf(answer.value()), std::nullopt});
}

// Builds the address to open in a browser and sends nothing itself. The sign-in is completed by
// exchangeCodeForSession() with the code that comes back to redirectTo.
QCoro::Task<BackendResult<QUrl>> SupabaseClient::oauthAuthorizeUrl(QString provider, QUrl redirectTo) {
    if (!isConfigured()) co_return fail<QUrl>(BackendError::notConfigured());
    const auto challenge = co_await storeNewVerifier();
    if (!challenge) co_return fail<QUrl>(challenge.failure());
    QUrl url = m_options.settings.endpoint(QStringLiteral("/auth/v1/authorize"));
    // The redirect is encoded twice on purpose: once as a URL of its own, then as a single query
    // value. Its "?x=1&y=2" becomes "%3Fx%3D1%26y%3D2" and so stays part of redirect_to instead of
    // adding parameters here.
    url.setQuery(QStringLiteral("provider=") + authPct(provider) + QStringLiteral("&redirect_to=") +
                     authPct(redirectTo.toString(QUrl::FullyEncoded)) + QStringLiteral("&flow_type=pkce&code_challenge=") +
                     authPct(challenge.value()) + QStringLiteral("&code_challenge_method=s256"),
                 QUrl::TolerantMode);
    co_return BackendResult<QUrl>::success(url);
}

// Second half of the PKCE flow: pairs the returned code with the verifier kept by
// storeNewVerifier(). The verifier is deleted after a successful exchange; after a failed one it
// stays.
QCoro::Task<BackendResult<BackendSession>> SupabaseClient::exchangeCodeForSession(QString authCode) {
    if (!isConfigured()) co_return fail<BackendSession>(BackendError::notConfigured());
    const auto stored = co_await m_store.readVerifier();
    // The held verifier wins because it exists only when the latest write failed, in which case
    // storage may still contain an older one. A failed read counts as no verifier.
    const std::optional<QString> verifier = m_heldVerifier ? m_heldVerifier : stored ? stored.value() : std::nullopt;
    if (!verifier || verifier->isEmpty())
        co_return fail<BackendSession>(BackendError{{QStringLiteral("Code verifier could not be found in local storage.")},
                                                    BackendErrorKind::invalidRequest, 0, {}, {}});
    Json body{{"auth_code", toStd(authCode)}, {"code_verifier", toStd(*verifier)}};
    const QString grant = QStringLiteral("pkce");
    auto answer = co_await tokenGrant(grant, std::move(body), AuthEvent::signedIn);
    if (!answer) co_return fail<BackendSession>(answer.failure());
    m_heldVerifier.reset();
    co_await m_store.removeVerifier();
    co_return BackendResult<BackendSession>::success(*answer.value().session);
}

QCoro::Task<BackendResult<AuthAnswer>> SupabaseClient::signInWithIdToken(QString provider, QString idToken,
                                                                         std::optional<QString> nonce) {
    Json body{{"provider", toStd(provider)}, {"id_token", toStd(idToken)}};
    // The key is left out entirely when no nonce was given, rather than sent as null or empty.
    if (nonce) body["nonce"] = toStd(*nonce);
    const QString grant = QStringLiteral("id_token");
    co_return co_await tokenGrant(grant, std::move(body), AuthEvent::signedIn);
}

// Asks the server for the user behind the current token. The answer is returned without being
// merged into m_session; updateUser() does that.
QCoro::Task<BackendResult<BackendUser>> SupabaseClient::fetchUser() {
    if (!isConfigured()) co_return fail<BackendUser>(BackendError::notConfigured());
    if (!m_session) co_return fail<BackendUser>(BackendError::sessionMissing());
    Call call;
    call.path = QStringLiteral("/auth/v1/user");
    auto answer = co_await send(std::move(call));
    if (!answer) co_return fail<BackendUser>(answer.failure());
    auto user = BackendUser::fromJson(answer.value());
    if (!user) co_return fail<BackendUser>(BackendError::badReply(QStringLiteral("The auth answer holds no user")));
    co_return BackendResult<BackendUser>::success(*user);
}

// Changes just the fields that are set; absent ones are left out of the body and so stay as they
// are on the server. No bearer is given, so the request runs with the user's own access token,
// refreshed beforehand if it is about to expire.
QCoro::Task<BackendResult<BackendUser>> SupabaseClient::updateUser(UserUpdate update) {
    if (!isConfigured()) co_return fail<BackendUser>(BackendError::notConfigured());
    if (!m_session) co_return fail<BackendUser>(BackendError::sessionMissing());
    Json body = Json::object();
    if (update.password) body["password"] = toStd(*update.password);
    if (update.email) body["email"] = toStd(*update.email);
    if (update.data) body["data"] = *update.data;
    Call call;
    call.method = "PUT";
    call.path = QStringLiteral("/auth/v1/user");
    call.body = std::move(body);
    auto answer = co_await send(std::move(call));
    if (!answer) {
        logFailure(QStringLiteral("User update"), answer.failure());
        co_return fail<BackendUser>(answer.failure());
    }
    auto user = BackendUser::fromJson(answer.value());
    if (!user) co_return fail<BackendUser>(BackendError::badReply(QStringLiteral("The auth answer holds no user")));
    // The session is checked again because a sign-out or another sign-in may have happened during
    // the request. The new user data is then not stored under the wrong session, though the caller
    // still gets the success. The copy keeps the tokens and replaces the user alone.
    if (m_session && m_session->user.id == user->id) {
        BackendSession updated = *m_session;
        updated.user = *user;
        co_await setSession(std::move(updated), AuthEvent::userUpdated);
    }
    co_return BackendResult<BackendUser>::success(*user);
}

// Requests a recovery e-mail. It stores a verifier like signUp(), so the code in the link can be
// exchanged, and leaves any current session alone.
QCoro::Task<BackendResult<Unit>> SupabaseClient::resetPasswordForEmail(QString email, std::optional<QString> redirectTo) {
    if (!isConfigured()) co_return fail<Unit>(BackendError::notConfigured());
    const auto challenge = co_await storeNewVerifier();
    if (!challenge) co_return fail<Unit>(challenge.failure());
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/recover");
    if (redirectTo) call.encodedQuery = QStringLiteral("redirect_to=") + authPct(*redirectTo);
    call.body = Json{{"email", toStd(email)}, {"code_challenge", toStd(challenge.value())}, {"code_challenge_method", "s256"}};
    call.bearer = m_options.settings.anonKey;
    auto answer = co_await send(std::move(call));
    if (!answer) {
        logFailure(QStringLiteral("Recovery e-mail"), answer.failure());
        co_return fail<Unit>(answer.failure());
    }
    co_return BackendResult<Unit>::success(Unit{});
}

// Redeems a code the user typed in, which needs no verifier. As with signUp(), an answer without a
// session is a success that carries the user alone.
QCoro::Task<BackendResult<AuthAnswer>> SupabaseClient::verifyOtp(QString email, QString token, OtpType type) {
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/verify");
    call.body = Json{{"email", toStd(email)}, {"token", toStd(token)}, {"type", toStd(toName(type))}};
    call.bearer = m_options.settings.anonKey;
    auto answer = co_await send(std::move(call));
    if (!answer) {
        logFailure(QStringLiteral("Code verification"), answer.failure());
        co_return fail<AuthAnswer>(answer.failure());
    }
    if (auto session = BackendSession::fromJson(answer.value(), now())) {
        // Recovery gets its own event, so listeners can tell a password reset from an ordinary
        // sign-in although both install a session.
        co_await setSession(*session, type == OtpType::recovery ? AuthEvent::passwordRecovery : AuthEvent::signedIn);
        co_return BackendResult<AuthAnswer>::success(AuthAnswer{session->user, session});
    }
    co_return BackendResult<AuthAnswer>::success(AuthAnswer{userOf(answer.value()), std::nullopt});
}

// Lets simultaneous callers share one refresh: with three requests meeting an expiring token, the
// first starts doRefresh() and the other two await the same task. A new request starts only once
// the previous one is done. The session is checked just when starting, so a caller joining a
// running refresh gets that refresh's outcome.
QCoro::Task<BackendResult<BackendSession>> SupabaseClient::refreshSession() {
    if (!isConfigured()) co_return fail<BackendSession>(BackendError::notConfigured());
    if (!m_refresh.isValid() || m_refresh.isDone()) {
        if (!m_session || m_session->refreshToken.isEmpty()) co_return fail<BackendSession>(BackendError::sessionMissing());
        m_refresh = SharedTask<BackendResult<BackendSession>>(doRefresh(m_session->refreshToken));
    }
    // A local copy, because m_refresh may be replaced by a later refresh while this caller is
    // still suspended.
    const auto shared = m_refresh;
    co_return co_await shared.get();
}

// Works with the refresh token it was started with and compares it with m_session after the
// request, which shows whether the session is still the same one.
QCoro::Task<BackendResult<BackendSession>> SupabaseClient::doRefresh(QString refreshToken) {
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/token");
    call.encodedQuery = QStringLiteral("grant_type=refresh_token");
    call.body = Json{{"refresh_token", toStd(refreshToken)}};
    // The anonymous key is essential here: without a bearer, send() would call bearerForRequest(),
    // which would wait for the very refresh this request belongs to.
    call.bearer = m_options.settings.anonKey;
    auto answer = co_await send(std::move(call));
    if (!answer) {
        BackendError e = answer.failure();
        logFailure(QStringLiteral("Session refresh"), e);
        if (e.refusesRefreshToken()) {
            // Just the session whose token was refused is dropped; one installed during the
            // request has another token and stays.
            if (m_session && m_session->refreshToken == refreshToken) co_await dropSession();
            co_return fail<BackendSession>(e);
        }
        // Whatever else refused it never reached the auth service's verdict: like an unreachable
        // server, it leaves the session (and the user's data) for the next try.
        e.kind = BackendErrorKind::network;
        co_return fail<BackendSession>(e);
    }
    auto session = BackendSession::fromJson(answer.value(), now());
    if (!session) co_return fail<BackendSession>(BackendError::badReply(QStringLiteral("The auth answer holds no session")));
    // A sign-out or another sign-in during the request wins over the late refresh.
    if (!m_session || m_session->refreshToken != refreshToken) co_return fail<BackendSession>(BackendError::sessionMissing());
    co_await setSession(*session, AuthEvent::tokenRefreshed);
    co_return BackendResult<BackendSession>::success(*session);
}

// Replaces the timer with one for the current session, or with none when signed out. With the
// default lead of 60 seconds, a token valid for 3600 seconds is refreshed after 3540.
void SupabaseClient::scheduleAutoRefresh() {
    m_refreshTimer.reset();
    if (!m_session || m_restoring) return;
    const int64_t dueMicros = m_session->expiresAt.microsSinceEpoch() -
                              m_options.refreshAheadSeconds * DateTime::kMicrosPerSecond - now().microsSinceEpoch();
    // A due time in the past becomes zero. A restored token with 45 seconds left passes the
    // 30-second margin but gives 45 - 60 = -15, so its refresh is started at once.
    const auto delay = std::chrono::milliseconds(std::max<int64_t>(0, dueMicros / 1000));
    QPointer<SupabaseClient> self(this);
    // Posted, so the refresh never runs inside the timer callback that its new session replaces.
    m_refreshTimer = m_options.clock->schedule(delay, false, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self) self->autoRefresh();
        });
    });
}

// Runs when the timer fires. After a success there is nothing to arm, since setSession() has
// already scheduled the next refresh; after a retryable failure it tries again at the fixed retry
// delay until a refresh succeeds, fails for good or the session is gone.
QCoro::Task<void> SupabaseClient::autoRefresh() {
    QPointer<SupabaseClient> self(this);
    const auto refreshed = co_await refreshSession();
    // The pointer is tested first, because the client may have been destroyed during the wait and
    // the members may not be read then.
    if (!self || refreshed || !m_session || !refreshed.failure().isRetryable()) co_return;
    m_refreshTimer = m_options.clock->schedule(m_options.refreshRetryDelay, false, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self) self->autoRefresh();
        });
    });
}

// Signs out locally first and then tells the server, so the user is signed out even when the
// network is down; the failure returned in that case concerns the server side alone.
QCoro::Task<BackendResult<Unit>> SupabaseClient::signOut() {
    if (!isConfigured()) co_return fail<Unit>(BackendError::notConfigured());
    // Taken before dropSession() empties m_session, because the logout request has to carry the
    // token it revokes.
    const std::optional<QString> token = m_session ? std::optional(m_session->accessToken) : std::nullopt;
    co_await dropSession();
    if (!token) co_return BackendResult<Unit>::success(Unit{});
    Call call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/logout");
    call.encodedQuery = QStringLiteral("scope=local");
    call.bearer = *token;
    const auto answer = co_await send(std::move(call));
    // With these statuses the token or its session is no longer accepted by the server, so there
    // is nothing left to end and the sign-out counts as done.
    if (!answer && !(answer.failure().status == 401 || answer.failure().status == 403 || answer.failure().status == 404))
        co_return fail<Unit>(answer.failure());
    co_return BackendResult<Unit>::success(Unit{});
}

}  // namespace brevlin
