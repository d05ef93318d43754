// E-mail sign-in, sign-up and sign-out through the use cases, against the fake backend.

#include "tests/identity/AuthFixture.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {
class EmailAuth : public AuthFixture {
protected:
    // Runs the use case to its end in one expression. The use case is a temporary that lives until
    // the semicolon, which is long enough because runTask returns only with the result.
    Result<SignInResult> signInWith(QString email, QString password) {
        return runTask(SignInWithEmail(service, logger).call(EmailPasswordParams{std::move(email), std::move(password)}));
    }
    Result<SignInResult> signUpWith(QString email, QString password) {
        return runTask(SignUpWithEmail(service, logger).call(EmailPasswordParams{std::move(email), std::move(password)}));
    }
};

// failure() is read only for a failed result. A success gives a marker text, so an unexpected
// success shows up readably in the comparison.
QString failureOf(const Result<SignInResult> &r) { return r.isSuccess() ? QStringLiteral("<success>") : r.failure().message; }
}  // namespace

TEST_F(EmailAuth, ParametersAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char *email;
        const char *password;
        bool signUp;
        const char *failure;
    };
    // With both fields empty the e-mail is reported, so it is checked first. The length rule is
    // tried one below its limit, with five characters, and the last line of the test tries six.
    const std::vector<Case> cases = {
        {"", "", true, "Email is required"},
        {"new@example.com", "", true, "Password is required"},
        {"new@example.com", "12345", true, "Password must be at least 6 characters"},
        {"", "x", false, "Email is required"},
        {"ann@example.com", "", false, "Password is required"},
    };
    fake.clearRequests();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        const auto r = c.signUp ? signUpWith(QString::fromLatin1(c.email), QString::fromLatin1(c.password))
                                : signInWith(QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        EXPECT_EQ(failureOf(r), QString::fromLatin1(c.failure));
    }
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth")), 0);
    EXPECT_EQ(failureOf(runTask(SignUpWithEmail(service, logger).call(std::nullopt))),
              QStringLiteral("Sign up parameters are required"));
    // Six characters are enough.
    EXPECT_TRUE(signUpWith(QStringLiteral("six@example.com"), QStringLiteral("123456")).isSuccess());
}

TEST_F(EmailAuth, SignInFailuresBecomeAuthKeys) {
    fake.addUser({QStringLiteral("new@example.com"), QStringLiteral("pending-Pass-1"), false});
    struct Case {
        const char *name;
        // Runs right before the sign-in and arms a failure for the next token request. The first
        // two cases need none, since their credentials are enough to be refused.
        std::function<void()> arrange;
        const char *email;
        const char *password;
        const char *key;
    };
    const std::vector<Case> cases = {
        {"wrong password", [] {}, kAnnEmail, "nope-nope", "auth.invalid_credentials"},
        {"not confirmed", [] {}, "new@example.com", "pending-Pass-1", "auth.email_not_confirmed"},
        {"rate limited", [this] { fake.failNext(429, Json{{"msg", "slow down"}}, QStringLiteral("/auth/v1/token")); },
         kAnnEmail, kAnnPassword, "auth.rate_limited"},
        {"offline", [this] { fake.dropNext(QStringLiteral("/auth/v1/token")); }, kAnnEmail, kAnnPassword, "auth.network"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(failureOf(signInWith(QString::fromLatin1(c.email), QString::fromLatin1(c.password))),
                  QString::fromLatin1(c.key));
    }
    EXPECT_FALSE(client->currentSession());
    EXPECT_FALSE(has("user_id"));
    // The log has the server's code and HTTP status, while the caller gets just the key
    // auth.invalid_credentials.
    EXPECT_TRUE(logged(QStringLiteral("Email sign in failed: code=invalid_credentials, status=400")));
    // The password never reaches the log.
    EXPECT_FALSE(logged(QStringLiteral("nope-nope")));
}

TEST_F(EmailAuth, ASignInWithASessionCachesTheUser) {
    const auto r = signInWith(QString::fromLatin1(kAnnEmail), QString::fromLatin1(kAnnPassword));
    ASSERT_TRUE(r.isSuccess()) << failureOf(r).toStdString();
    EXPECT_EQ(r.value().user.id, ann);
    EXPECT_TRUE(r.value().hasSession);
    EXPECT_FALSE(r.value().needsEmailConfirmation);
    EXPECT_TRUE(r.value().user.hasPassword);
    // The cache is read directly, so this holds only if the sign-in itself stored the user. The
    // flag is kept as the text true, not as a boolean.
    EXPECT_EQ(value("user_id"), ann);
    EXPECT_EQ(value("user_has_password"), QStringLiteral("true"));
}

TEST_F(EmailAuth, SignUpWaitsForConfirmationOrSignsIn) {
    const auto pending = signUpWith(QStringLiteral("new@example.com"), QStringLiteral("fresh-Pass-1"));
    ASSERT_TRUE(pending.isSuccess()) << failureOf(pending).toStdString();
    EXPECT_FALSE(pending.value().hasSession);
    EXPECT_TRUE(pending.value().needsEmailConfirmation);
    EXPECT_EQ(pending.value().user.email, QStringLiteral("new@example.com"));
    // A pending sign-up is a success for the caller but must leave no session and no cached user,
    // or an unconfirmed address would look signed in.
    EXPECT_FALSE(client->currentSession());
    EXPECT_FALSE(has("user_id"));

    EXPECT_EQ(failureOf(signUpWith(QStringLiteral("no-at-sign"), QStringLiteral("fresh-Pass-1"))),
              QStringLiteral("auth.invalid_email"));

    fake.setAutoConfirmSignUps(true);
    const auto signedIn = signUpWith(QStringLiteral("auto@example.com"), QStringLiteral("fresh-Pass-2"));
    ASSERT_TRUE(signedIn.isSuccess());
    EXPECT_TRUE(signedIn.value().hasSession);
    EXPECT_FALSE(signedIn.value().needsEmailConfirmation);
    EXPECT_EQ(value("user_email"), QStringLiteral("auto@example.com"));
    // Without confirmations a registered address is refused by name.
    EXPECT_EQ(failureOf(signUpWith(QString::fromLatin1(kAnnEmail), QStringLiteral("fresh-Pass-3"))),
              QStringLiteral("auth.email_already_registered"));
}

TEST_F(EmailAuth, SignUpSendsTheConfirmationPageAsRedirect) {
    AuthRepositoryOptions o;
    o.emailRedirect = QUrl(QStringLiteral("https://site.example/auth/confirm"));
    build(o);
    ASSERT_TRUE(signUpWith(QStringLiteral("new@example.com"), QStringLiteral("fresh-Pass-1")).isSuccess());
    const auto &request = fake.requests().back();
    // Target and body are searched together, so it does not matter which one carries the redirect.
    // Only the host is looked for, because percent-encoding changes the colon and slashes of a URL
    // but leaves the host as it is.
    const QByteArray all = request.target + request.body;
    EXPECT_TRUE(all.contains("site.example")) << all.toStdString();
}

TEST_F(EmailAuth, SignOutDropsTheSessionAndTheLocalDataWhateverTheServerSays) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool revokeFailureLogged;
    };
    // A 401 means the server no longer accepts the session, which is as good as revoked and so is
    // not logged as a failure. A dropped connection leaves the revocation open and is logged, yet
    // the sign-out succeeds in all three cases.
    const std::vector<Case> cases = {
        {"revoked (204)", [] {}, false},
        {"already gone (401)", [this] { fake.failNext(401, Json{{"msg", "invalid JWT"}}, QStringLiteral("/auth/v1/logout")); }, false},
        {"offline", [this] { fake.dropNext(QStringLiteral("/auth/v1/logout")); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        localData->ownerBoxes.clear();
        signInAs(kAnnEmail, kAnnPassword);
        // Fills what the sign-out has to clear: without these two calls the missing
        // session_confirmed_at and user_id below would prove little.
        runTask(service->checkAuthStatus(false));
        runTask(service->currentUser());
        c.arrange();
        EXPECT_TRUE(runTask(SignOut(service, logger).call()).isSuccess());
        EXPECT_FALSE(client->currentSession());
        EXPECT_FALSE(has("session_confirmed_at"));
        EXPECT_FALSE(has("user_id"));
        EXPECT_EQ(localData->ownerBoxes, QStringList{ann});
        EXPECT_EQ(logged(QStringLiteral("Sign out: server revoke failed (")), c.revokeFailureLogged);
        // A quick check right after: no session, no request.
        fake.clearRequests();
        EXPECT_EQ(runTask(service->checkAuthStatus(true)), resultSuccess(false));
        EXPECT_EQ(fake.requestCount(QStringLiteral("/auth")), 0);
    }
}

TEST_F(EmailAuth, ACachedUserThatCannotBeClearedFailsTheSignOutButTheSessionIsGone) {
    signInAs(kAnnEmail, kAnnPassword);
    auto failing = std::make_shared<MemoryProtectedStorage>();
    failing->failWith(ProtectedStorageErrorKind::other);
    // The failing storage goes in just for the cached user; repository and local data are the
    // fixture's own, so the session made above is the one being signed out.
    service = std::make_shared<AuthService>(repository, std::make_shared<CachedUserStore>(failing), localData, logger);
    const auto r = runTask(service->signOut());
    ASSERT_TRUE(r.isFailure());
    EXPECT_TRUE(r.failure().message.startsWith(QStringLiteral("Failed to clear user: ")));
    EXPECT_FALSE(client->currentSession());
    // The error from the user store does not cut the clean-up short: the catalogue is still
    // cleared once.
    EXPECT_EQ(localData->catalogueClears, 1);
}

TEST_F(EmailAuth, TheSignOutCleanUpLeavesTheDataOfAUserWhoSignedInMeanwhile) {
    signInAs(kAnnEmail, kAnnPassword);
    // The server answers the revocation late; Bob signs in before it does.
    fake.delayNext(600, QStringLiteral("/auth/v1/logout"));
    // The task is kept and not awaited, so Bob's sign-in can fall between the local session drop,
    // which spinUntil waits for, and the server's late answer.
    auto signOut = service->signOut();
    spinUntil([&] { return !client->currentSession(); });
    signInAs(kBobEmail, kBobPassword);
    runTask(service->currentUser());
    ASSERT_TRUE(runTask(std::move(signOut)).isSuccess());
    EXPECT_EQ(value("user_id"), bob);
    // The local clean-up is skipped as a whole: Bob's cached user stays and no boxes are cleared,
    // not even Ann's.
    EXPECT_TRUE(localData->ownerBoxes.isEmpty());
    EXPECT_EQ(localData->catalogueClears, 0);
}
