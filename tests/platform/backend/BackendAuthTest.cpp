/*
 * Exercises the client's sign-in, session and token handling end to end against a fake server,
 * with protected storage and a clock that the tests control. A typical test builds a client, signs
 * in, arranges a one-shot fault or moves the clock, then runs one call and compares three views of
 * the outcome: the client's current session, the stored values, and the requests the fake
 * recorded. Event order is checked through a log attached to the client, which on attachment is
 * handed the latest event already announced. Faults therefore have to be arranged after any
 * sign-in that must succeed, and a log's first entry may predate the log.
 */
#include "app/core/AppLogger.h"
#include "platform/backend/Pkce.h"
#include "tests/platform/backend/BackendFixture.h"
#include "tests/support/LogCapture.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace brevlin::test {
namespace {

using AuthTest = BackendFixture;

TEST_F(AuthTest, SignInKeepsTheSessionInProtectedStorageAndAnnouncesIt) {
    auto client = makeClient();
    AuthLog log(*client);
    const auto session = signIn(*client, kAnnEmail, kAnnPassword);

    EXPECT_EQ(session.user.id, ann);
    EXPECT_EQ(client->currentUser()->email, QString::fromLatin1(kAnnEmail));
    const auto stored = storage->values().find(QString::fromLatin1(SessionStore::kSessionKey));
    ASSERT_NE(stored, storage->values().end());
    EXPECT_TRUE(stored->second.contains(session.refreshToken));
    // The log is attached after makeClient has restored the empty storage, yet initialSession
    // comes first: a new subscriber gets the latest event replayed. Sign-in then adds exactly one
    // event.
    EXPECT_EQ(log.events, (std::vector{AuthEvent::initialSession, AuthEvent::signedIn}));
}

TEST_F(AuthTest, AuthErrorsKeepStatusCodeAndMessage) {
    // Registered in addition to the fixture's own users so that correct credentials can still be
    // refused, which separates email_not_confirmed from invalid_credentials.
    fake.addUser({QStringLiteral("new@example.com"), QStringLiteral("pw-123456"), /*confirmed=*/false});
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *email;
        const char *password;
        BackendErrorKind kind;
        int status;
        QString code;
        bool rateLimited;
    };
    // The expected kind separates an answer from silence: a refusal is api with the HTTP status
    // and the server's code, while a dropped request is network with status 0 and an empty code.
    // Of the 400 and 429 replies, the 429 alone counts as rate limited.
    const std::vector<Case> cases = {
        {"wrong password", [] {}, kAnnEmail, "nope", BackendErrorKind::api, 400, "invalid_credentials", false},
        {"unconfirmed", [] {}, "new@example.com", "pw-123456", BackendErrorKind::api, 400, "email_not_confirmed", false},
        {"rate limit",
         [this] {
             fake.failNext(429, Json{{"code", 429}, {"error_code", "over_request_rate_limit"}, {"msg", "Request rate limit reached"}});
         },
         kAnnEmail, kAnnPassword, BackendErrorKind::api, 429, "over_request_rate_limit", true},
        {"no answer", [this] { fake.dropNext(); }, kAnnEmail, kAnnPassword, BackendErrorKind::network, 0, "", false},
    };
    // One client serves all cases. That works because the arranged faults are used up by the next
    // request and a failed sign-in leaves no session behind for the following case.
    auto client = makeClient();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto r = runTask(client->signInWithPassword(QString::fromLatin1(c.email), QString::fromLatin1(c.password)));
        ASSERT_TRUE(r.isFailure());
        EXPECT_EQ(r.failure().kind, c.kind);
        EXPECT_EQ(r.failure().status, c.status);
        EXPECT_EQ(r.failure().code, c.code);
        EXPECT_EQ(r.failure().isRateLimited(), c.rateLimited);
        // Holds for the dropped request too, so a caller has a text to show even when the server
        // sent none.
        EXPECT_FALSE(r.failure().message.isEmpty());
        EXPECT_FALSE(client->currentSession());
    }
}

TEST_F(AuthTest, SignUpWaitsForConfirmationOrSignsInAndRefusesWeakPasswords) {
    auto client = makeClient();
    AuthLog log(*client);

    // Five characters are refused and the six of "123456" below are accepted, so the pair marks
    // the length limit from both sides.
    const auto weak = runTask(client->signUp(QStringLiteral("c@example.com"), QStringLiteral("12345")));
    ASSERT_TRUE(weak.isFailure());
    EXPECT_EQ(weak.failure().code, QStringLiteral("weak_password"));

    const auto pending = runTask(client->signUp(QStringLiteral("c@example.com"), QStringLiteral("123456"),
                                                QStringLiteral("https://brevlin.example/auth/confirm")));
    ASSERT_TRUE(pending.isSuccess());
    // While confirmation is pending the sign-up succeeds with a user but no session. Callers must
    // test the session, not just the success, before treating anyone as signed in.
    EXPECT_TRUE(pending.value().user);
    EXPECT_FALSE(pending.value().session);
    EXPECT_FALSE(client->currentSession());
    // The redirect travels in the query, while the PKCE challenge travels in the JSON body. The
    // challenge is sent because the confirmation link is to come back with a code that needs the
    // verifier.
    const auto &sent = fake.requests().back();
    EXPECT_EQ(sent.query(QStringLiteral("redirect_to")), QStringLiteral("https://brevlin.example/auth/confirm"));
    EXPECT_EQ(jsonString(*parseJson(sent.body), "code_challenge_method"), QStringLiteral("s256"));

    // Repeating the sign-up for an address that is still unconfirmed yields the same user id, not
    // a second account.
    const auto again = runTask(client->signUp(QStringLiteral("c@example.com"), QStringLiteral("123456")));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().user->id, pending.value().user->id);

    // A confirmed address gets a stand-in user without identities while confirmation is on, and a
    // refusal only once sign-ups are confirmed at once.
    const auto taken = runTask(client->signUp(QString::fromLatin1(kAnnEmail), QStringLiteral("123456")));
    ASSERT_TRUE(taken.isSuccess());
    // Both values are optional and are dereferenced below, so the test stops here if either is
    // absent. An absent identities list is different from an empty one, and the empty one is what
    // marks a taken address.
    ASSERT_TRUE(taken.value().user && taken.value().user->identities);
    EXPECT_NE(taken.value().user->id, ann);
    EXPECT_TRUE(taken.value().user->identities->empty());
    EXPECT_FALSE(taken.value().session);
    EXPECT_FALSE(client->currentSession());

    // From here a sign-up opens a session at once, so the same taken address gets
    // user_already_exists and a new address is signed in directly.
    fake.setAutoConfirmSignUps(true);
    const auto refused = runTask(client->signUp(QString::fromLatin1(kAnnEmail), QStringLiteral("123456")));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code, QStringLiteral("user_already_exists"));
    const auto direct = runTask(client->signUp(QStringLiteral("d@example.com"), QStringLiteral("123456")));
    ASSERT_TRUE(direct.isSuccess());
    EXPECT_TRUE(direct.value().session);
    EXPECT_EQ(client->currentUser()->email, QStringLiteral("d@example.com"));
    EXPECT_EQ(log.events.back(), AuthEvent::signedIn);
}

TEST_F(AuthTest, ConcurrentRefreshesShareOneRequest) {
    auto client = makeClient();
    const auto before = signIn(*client, kAnnEmail, kAnnPassword);
    AuthLog log(*client);
    // Keeps the first refresh in flight while the second is requested. It is set after signIn
    // because the password sign-in uses the same path and would use up the delay.
    fake.delayNext(100, QStringLiteral("/auth/v1/token"));

    // Both calls are made before either is waited for. Running the first to its end before asking
    // for the second would give two refreshes in a row and test nothing about sharing.
    auto first = client->refreshSession();
    auto second = client->refreshSession();
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));

    ASSERT_TRUE(a.isSuccess());
    ASSERT_TRUE(b.isSuccess());
    EXPECT_EQ(a.value().accessToken, b.value().accessToken);
    EXPECT_NE(a.value().accessToken, before.accessToken);
    // The grant type is part of the counted path, which leaves the password sign-in out of the
    // count.
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/token?grant_type=refresh_token")), 1);
    EXPECT_EQ(client->currentSession()->accessToken, a.value().accessToken);
    // signedIn is the replayed latest event. Two callers, one request and one tokenRefreshed: the
    // announcement is shared as well.
    EXPECT_EQ(log.events, (std::vector{AuthEvent::signedIn, AuthEvent::tokenRefreshed}));
}

TEST_F(AuthTest, RefusedRefreshSignsOutButAnUnreachableServerKeepsTheSession) {
    auto client = makeClient();
    signIn(*client, kAnnEmail, kAnnPassword);

    // A lost connection says nothing about whether the refresh token is still good, so the session
    // has to survive it. The refusal with status 400 further down is a verdict, and ends the
    // session in memory and in storage.
    fake.dropNext(QStringLiteral("/auth/v1/token"));
    const auto offline = runTask(client->refreshSession());
    ASSERT_TRUE(offline.isFailure());
    EXPECT_EQ(offline.failure().kind, BackendErrorKind::network);
    EXPECT_TRUE(client->currentSession());

    AuthLog log(*client);
    fake.revokeRefreshTokensOf(ann);
    const auto refused = runTask(client->refreshSession());
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().status, 400);
    EXPECT_FALSE(client->currentSession());
    EXPECT_EQ(log.events.back(), AuthEvent::signedOut);
    EXPECT_FALSE(storage->values().count(QString::fromLatin1(SessionStore::kSessionKey)));

    // With the session gone the call fails as sessionMissing, a kind of its own, so callers can
    // tell it from a server refusal or a network failure.
    const auto none = runTask(client->refreshSession());
    ASSERT_TRUE(none.isFailure());
    EXPECT_EQ(none.failure().kind, BackendErrorKind::sessionMissing);
    EXPECT_EQ(none.failure().message, QStringLiteral("Auth session missing!"));
}

TEST_F(AuthTest, ANewClientRestoresTheStoredSessionWithoutSigningIn) {
    // The first client lives only inside this lambda, so what the second one knows must come from
    // the storage both share.
    const QString token = [&] {
        auto first = makeClient();
        return signIn(*first, kAnnEmail, kAnnPassword).accessToken;
    }();
    const int requestsBefore = fake.requests().size();

    // Built directly because makeClient runs the restore itself, which would be too early for the
    // log to see the state before it.
    auto second = std::make_unique<SupabaseClient>(options());
    AuthLog log(*second);
    EXPECT_TRUE(log.events.empty());  // nothing is announced before the restore
    runTask(second->restoreSession());

    ASSERT_TRUE(second->currentUser());
    EXPECT_EQ(second->currentUser()->id, ann);
    EXPECT_EQ(second->currentSession()->accessToken, token);
    // The stored access token has not expired, so restoring it needs no request at all.
    EXPECT_EQ(fake.requests().size(), requestsBefore);
    EXPECT_EQ(log.events, std::vector{AuthEvent::initialSession});
    EXPECT_TRUE(second->authChanges().latest()->session);
}

TEST_F(AuthTest, AnExpiredStoredSessionIsRefreshedDuringTheRestore) {
    {
        auto first = makeClient();
        signIn(*first, kAnnEmail, kAnnPassword);
    }
    // Access tokens last 3600 seconds here, so two hours leave the stored one expired and the
    // restore inside makeClient has to refresh it.
    clock->advance(std::chrono::hours(2));
    auto second = makeClient();
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/token?grant_type=refresh_token")), 1);
    ASSERT_TRUE(second->currentSession());
    // The refresh stays an inner step of the restore: the last thing announced is initialSession,
    // so subscribers start with a usable session.
    EXPECT_EQ(second->authChanges().latest()->event, AuthEvent::initialSession);
}

TEST_F(AuthTest, TokensAreRefreshedAheadOfExpiryAndBeforeARequestThatWouldUseAnExpiredOne) {
    auto client = makeClient();
    const auto first = signIn(*client, kAnnEmail, kAnnPassword);
    const QString refreshPath = QStringLiteral("/auth/v1/token?grant_type=refresh_token");

    // The timer fires a minute before expiry, without any call.
    clock->advance(std::chrono::seconds(3600 - 61));
    // Gives the event loop time to run, so a timer that fired too early would show up in the
    // count.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.requestCount(refreshPath), 0);
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(spinUntil([&] { return client->currentSession()->accessToken != first.accessToken; }));
    EXPECT_EQ(fake.requestCount(refreshPath), 1);

    // A request made when the timer could not run (the machine slept) refreshes first.
    const QString second = client->currentSession()->accessToken;
    // Moves the time without letting timers run, unlike advance. 7200 s is beyond the new token's
    // 3600 s lifetime, so the client must notice the expiry when the query is made.
    clock->setWallClock(clock->now().addSeconds(7200));
    // Clearing the list lets the indexes below prove the order: refresh at 0, query at 1, and
    // nothing else.
    fake.clearRequests();
    const auto rows = runTask(client->query(TableQuery::from(QStringLiteral("favorites")).select()));
    ASSERT_TRUE(rows.isSuccess());
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_TRUE(fake.requests()[0].target.startsWith("/auth/v1/token?grant_type=refresh_token"));
    const QByteArray bearer = fake.requests()[1].header("Authorization");
    // The query must wait for the refresh and carry the new token; sending the two side by side
    // would put the expired one in this header.
    EXPECT_EQ(bearer, "Bearer " + client->currentSession()->accessToken.toUtf8());
    EXPECT_NE(client->currentSession()->accessToken, second);
}

TEST_F(AuthTest, RequestsCarryTheAnonymousKeyAndTheSessionToken) {
    auto client = makeClient();
    runTask(client->query(TableQuery::from(QStringLiteral("favorites")).select()));
    EXPECT_EQ(fake.requests().back().header("apikey"), fake.anonKey().toUtf8());
    // Without a session the anonymous key fills both headers. After sign-in apikey stays the same
    // and just the bearer changes to the user's token.
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer " + fake.anonKey().toUtf8());

    const auto s = signIn(*client, kAnnEmail, kAnnPassword);
    runTask(client->query(TableQuery::from(QStringLiteral("favorites")).select()));
    EXPECT_EQ(fake.requests().back().header("apikey"), fake.anonKey().toUtf8());
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer " + s.accessToken.toUtf8());

    // Expires the token on the server while the client's clock stands still, so the client has no
    // reason to refresh and sends it. The 401 must reach the caller as a failure.
    fake.expireAccessToken(s.accessToken);
    const auto expired = runTask(client->query(TableQuery::from(QStringLiteral("favorites")).select()));
    ASSERT_TRUE(expired.isFailure());
    EXPECT_EQ(expired.failure().status, 401);
    const auto user = runTask(client->fetchUser());
    ASSERT_TRUE(user.isFailure());
    EXPECT_EQ(user.failure().status, 401);
}

TEST_F(AuthTest, OAuthUsesPkceAndTheVerifierWorksOnce) {
    auto client = makeClient();
    AuthLog log(*client);
    const auto url = runTask(client->oauthAuthorizeUrl(QStringLiteral("google"), QUrl(QStringLiteral("http://localhost:8124"))));
    ASSERT_TRUE(url.isSuccess());
    const QUrlQuery q(url.value());
    EXPECT_EQ(url.value().path(), QStringLiteral("/auth/v1/authorize"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
    // The redirect is itself a URL and is percent-encoded inside the query, so it is decoded fully
    // before the comparison.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), QStringLiteral("http://localhost:8124"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("flow_type")), QStringLiteral("pkce"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    const QString challenge = q.queryItemValue(QStringLiteral("code_challenge"));
    // The verifier stays in protected storage and the URL carries its challenge. Deriving the
    // challenge again from the stored value proves that the two belong together.
    const QString verifier = storage->values().at(QString::fromLatin1(SessionStore::kVerifierKey));
    EXPECT_EQ(pkceChallenge(verifier), challenge);
    // 43 characters is the shortest verifier the PKCE standard allows.
    EXPECT_GE(verifier.size(), 43);

    const auto session = runTask(client->exchangeCodeForSession(fake.issueAuthCode(bob, challenge)));
    // The streamed text is evaluated only when the assertion fails, so failure() is not read on a
    // successful result.
    ASSERT_TRUE(session.isSuccess()) << session.failure().describe().toStdString();
    EXPECT_EQ(client->currentUser()->id, bob);
    EXPECT_EQ(log.events.back(), AuthEvent::signedIn);

    // The code is freshly issued for the same challenge, so the code cannot be what fails. The
    // first exchange has used up the verifier.
    const auto again = runTask(client->exchangeCodeForSession(fake.issueAuthCode(bob, challenge)));
    ASSERT_TRUE(again.isFailure());
    EXPECT_EQ(again.failure().message, QStringLiteral("Code verifier could not be found in local storage."));
}

// A keyring that refuses every call: the sign-in verifier is kept for the run, so an e-mail
// sign-up, a recovery e-mail and a Google sign-in that comes back in this run all go on.
TEST_F(AuthTest, AnUnavailableKeyringKeepsTheVerifierForTheRun) {
    // Reads fail with an error instead of returning an empty optional, so the client meets a
    // keyring it cannot use, not one that merely holds nothing.
    class Unavailable final : public ProtectedStorage {
    public:
        QCoro::Task<StorageResult<std::optional<QString>>> read(QString) override {
            co_return StorageResult<std::optional<QString>>::failure(refused());
        }
        QCoro::Task<StorageResult<Unit>> write(QString, QString) override { co_return StorageResult<Unit>::failure(refused()); }
        QCoro::Task<StorageResult<Unit>> remove(QString) override { co_return StorageResult<Unit>::failure(refused()); }

    private:
        static ProtectedStorageError refused() {
            return ProtectedStorageError{{QStringLiteral("no keyring")}, ProtectedStorageErrorKind::unavailable};
        }
    };
    fake.setAutoConfirmSignUps(true);
    auto client = makeClient(std::make_shared<Unavailable>());
    const auto signedUp = runTask(client->signUp(QStringLiteral("c@example.com"), QStringLiteral("c-Secret-123")));
    ASSERT_TRUE(signedUp.isSuccess()) << signedUp.failure().describe().toStdString();
    // The write to storage was refused, yet the session is there: it is held in memory and does
    // not depend on being stored.
    EXPECT_TRUE(client->currentSession());
    runTask(client->signOut());
    EXPECT_TRUE(runTask(client->resetPasswordForEmail(QString::fromLatin1(kAnnEmail))).isSuccess());
    EXPECT_FALSE(fake.lastEmailedCode(QString::fromLatin1(kAnnEmail)).isEmpty());

    const auto url = runTask(client->oauthAuthorizeUrl(QStringLiteral("google"), QUrl(QStringLiteral("http://localhost:8124"))));
    ASSERT_TRUE(url.isSuccess());
    // Taken from the URL because this storage holds no verifier to derive it from. The exchange
    // below succeeds only if the client kept the matching verifier itself.
    const QString challenge = QUrlQuery(url.value()).queryItemValue(QStringLiteral("code_challenge"));
    const auto session = runTask(client->exchangeCodeForSession(fake.issueAuthCode(bob, challenge)));
    ASSERT_TRUE(session.isSuccess()) << session.failure().describe().toStdString();
    EXPECT_EQ(client->currentUser()->id, bob);
    // The copy kept in memory follows the same rule as a stored one: it is gone after one
    // exchange.
    EXPECT_TRUE(runTask(client->exchangeCodeForSession(fake.issueAuthCode(bob, challenge))).isFailure()) << "a verifier works once";
}

TEST_F(AuthTest, IdTokenSignInSendsTheRawNonce) {
    const QString raw = QStringLiteral("raw-nonce-123");
    // The token is registered with the SHA-256 hex of the nonce, while the client is given the raw
    // text. The match works only if the raw nonce is sent on unchanged for the server side to
    // hash.
    fake.registerIdToken(QStringLiteral("apple-id-token"), bob,
                         QString::fromLatin1(QCryptographicHash::hash(raw.toUtf8(), QCryptographicHash::Sha256).toHex()));
    auto client = makeClient();
    const auto wrong = runTask(client->signInWithIdToken(QStringLiteral("apple"), QStringLiteral("apple-id-token"), QStringLiteral("other")));
    EXPECT_TRUE(wrong.isFailure());
    const auto right = runTask(client->signInWithIdToken(QStringLiteral("apple"), QStringLiteral("apple-id-token"), raw));
    ASSERT_TRUE(right.isSuccess());
    EXPECT_EQ(right.value().user->id, bob);
}

TEST_F(AuthTest, RecoveryCodeOpensARecoverySessionAndThePasswordCanBeChanged) {
    auto client = makeClient();
    AuthLog log(*client);
    ASSERT_TRUE(runTask(client->resetPasswordForEmail(QString::fromLatin1(kAnnEmail))).isSuccess());
    const QString code = fake.lastEmailedCode(QString::fromLatin1(kAnnEmail));
    ASSERT_FALSE(code.isEmpty());

    // A wrong code is reported with the same code as an expired one. The attempt does not use up
    // the real code, which is accepted next.
    const auto wrong = runTask(client->verifyOtp(QString::fromLatin1(kAnnEmail), QStringLiteral("000000"), OtpType::recovery));
    ASSERT_TRUE(wrong.isFailure());
    EXPECT_EQ(wrong.failure().code, QStringLiteral("otp_expired"));

    const auto verified = runTask(client->verifyOtp(QString::fromLatin1(kAnnEmail), code, OtpType::recovery));
    ASSERT_TRUE(verified.isSuccess());
    // A recovery code opens a session like a sign-in does, but is announced as passwordRecovery,
    // so that subscribers can lead the user to a new password.
    EXPECT_EQ(log.events.back(), AuthEvent::passwordRecovery);
    EXPECT_EQ(jsonString(*parseJson(fake.requests().back().body), "type"), QStringLiteral("recovery"));

    const auto same = runTask(client->updateUser(UserUpdate{QString::fromLatin1(kAnnPassword)}));
    ASSERT_TRUE(same.isFailure());
    EXPECT_EQ(same.failure().code, QStringLiteral("same_password"));

    const auto changed = runTask(client->updateUser(UserUpdate{QStringLiteral("brand-new-pw"), {}, Json{{"full_name", "Ann"}}}));
    ASSERT_TRUE(changed.isSuccess());
    EXPECT_EQ(changed.value().userMetadata["full_name"], "Ann");
    // The update must reach the client's current user as well as the returned value, or later
    // readers would see the old metadata.
    EXPECT_EQ(client->currentUser()->userMetadata["full_name"], "Ann");
    EXPECT_EQ(log.events.back(), AuthEvent::userUpdated);
}

TEST_F(AuthTest, SignOutDropsTheLocalSessionWhateverTheServerSays) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool succeeds;
    };
    // A 401 on logout counts as success, since the server no longer knows the session and the goal
    // is met. A dropped request is reported as a failure, but the loop expects the local session
    // to be gone in all three cases.
    const std::vector<Case> cases = {
        {"revoked", [] {}, true},
        {"already gone", [this] { fake.failNext(401, Json{{"msg", "invalid JWT"}}, QStringLiteral("/auth/v1/logout")); }, true},
        {"offline", [this] { fake.dropNext(QStringLiteral("/auth/v1/logout")); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sign-out ends the session, so each case starts with its own client and sign-in.
        auto client = makeClient();
        const auto s = signIn(*client, kAnnEmail, kAnnPassword);
        AuthLog log(*client);
        c.arrange();
        const auto r = runTask(client->signOut());
        EXPECT_EQ(r.isSuccess(), c.succeeds);
        EXPECT_FALSE(client->currentSession());
        EXPECT_EQ(log.events.back(), AuthEvent::signedOut);
        EXPECT_FALSE(storage->values().count(QString::fromLatin1(SessionStore::kSessionKey)));
        // The logout request needs the access token although the local session is dropped, so the
        // token must be read before it is cleared.
        EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer " + s.accessToken.toUtf8());
    }
    // Uses the storage the loop signed out of, so the restore finds nothing and fetchUser fails as
    // sessionMissing.
    auto client = makeClient();
    const auto user = runTask(client->fetchUser());
    ASSERT_TRUE(user.isFailure());
    EXPECT_EQ(user.failure().kind, BackendErrorKind::sessionMissing);
}

TEST_F(AuthTest, SignOutEndsThisSessionWhileItsAccessTokenStillReadsTablesUntilItExpires) {
    // Has a storage of its own; sharing one would let the second sign-in overwrite this client's
    // stored session.
    auto other = makeClient(std::make_shared<MemoryProtectedStorage>());
    signIn(*other, kAnnEmail, kAnnPassword);
    auto client = makeClient();
    const auto s = signIn(*client, kAnnEmail, kAnnPassword);
    ASSERT_TRUE(runTask(client->signOut()).isSuccess());

    // These requests are sent directly with the copied tokens, since the client has dropped its
    // own. Table reads accept the access token by itself until it expires, while the auth
    // endpoints look up the session and find it ended.
    EXPECT_EQ(raw("GET", QStringLiteral("/rest/v1/favorites"), s.accessToken).status, 200);
    const auto user = raw("GET", QStringLiteral("/auth/v1/user"), s.accessToken);
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(jsonString(*parseJson(user.body), "error_code"), QStringLiteral("session_not_found"));
    EXPECT_EQ(raw("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {},
                  Json{{"refresh_token", toStd(s.refreshToken)}})
                  .status,
              400);
    // The scope is local: the user's other session goes on.
    EXPECT_TRUE(runTask(other->refreshSession()).isSuccess());
}

TEST_F(AuthTest, NoSecretReachesTheLog) {
    // Created before the client so that lines from its construction and restore are captured too.
    LogCapture log;
    auto client = makeClient();
    runTask(client->signInWithPassword(QString::fromLatin1(kAnnEmail), QStringLiteral("wrong-Secret-0")));
    // Together the calls cover the paths likely to log something: a rejected password, a dropped
    // request, a refused refresh and a sign-out. The drop must come before the real sign-in, which
    // needs an answer to yield the tokens searched for below.
    fake.dropNext(QStringLiteral("/auth/v1/token"));
    runTask(client->signInWithPassword(QString::fromLatin1(kAnnEmail), QString::fromLatin1(kAnnPassword)));
    const auto s = signIn(*client, kAnnEmail, kAnnPassword);
    fake.revokeRefreshTokensOf(ann);
    runTask(client->refreshSession());
    runTask(client->signOut());

    // Without this check an empty log would pass the loop below without testing anything.
    ASSERT_FALSE(log.lines.isEmpty());  // the failures were logged
    for (const auto &line : log.lines) {
        SCOPED_TRACE(line.toStdString());
        for (const QString &secret : {QString::fromLatin1(kAnnPassword), QStringLiteral("wrong-Secret-0"), s.accessToken,
                                      s.refreshToken, fake.anonKey()})
            EXPECT_FALSE(line.contains(secret));
    }
}

}  // namespace
}  // namespace brevlin::test
