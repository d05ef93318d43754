// The session check, the refresh, the current user and the clean-up when a user is gone, against
// the fake backend.

#include "platform/backend/SessionStore.h"
#include "tests/identity/AuthFixture.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace brevlin;
using namespace brevlin::test;

namespace {
class AuthSession : public AuthFixture {};

// The backend behind a proxy of the kind that stands before a deployment: it passes every request
// on, until it is told to answer the token endpoint itself, as a gateway or web server does that
// refuses a request without asking the backend.
class ProxyBeforeBackend {
public:
    explicit ProxyBeforeBackend(FakeBackend &fake) : m_fake(fake), m_server([this](const HttpRequestSeen &r) { return pass(r); }) {}
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.port())); }
    std::optional<HttpReply> tokenAnswer;

private:
    HttpReply pass(const HttpRequestSeen &r) {
        if (tokenAnswer && r.path() == QLatin1String("/auth/v1/token")) return *tokenAnswer;
        QNetworkRequest request(QUrl(m_fake.url().toString() + QString::fromLatin1(r.target)));
        for (const auto &[name, value] : r.headers)
            if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Content-Length", Qt::CaseInsensitive) != 0)
                request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply> reply(m_net.sendCustomRequest(request, r.method, r.body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return HttpReply::text(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }

    FakeBackend &m_fake;
    QNetworkAccessManager m_net;
    LocalHttpServer m_server;
};
}  // namespace

TEST_F(AuthSession, WithoutASessionTheCheckAsksNothingAndWritesNothing) {
    fake.clearRequests();
    EXPECT_EQ(runTask(service->checkAuthStatus(true)), resultSuccess(false));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth")), 0);
    EXPECT_TRUE(storage->values().empty());
    EXPECT_EQ(localData->catalogueClears, 0);
}

TEST_F(AuthSession, AConfirmedSessionIsTrustedForTwelveHoursByTheQuickCheck) {
    signInAs(kAnnEmail, kAnnPassword);
    EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
    EXPECT_EQ(value("session_confirmed_at"),
              ann + QLatin1Char('|') + QString::number(clock->now().microsSinceEpoch() / 1000));

    fake.clearRequests();
    EXPECT_EQ(runTask(service->checkAuthStatus(true)), resultSuccess(true));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth")), 0);

    // Another user's marker makes the quick check ask the server.
    runTask(storage->write(SessionConfirmationStore::kKey, bob + QStringLiteral("|") +
                                                               QString::number(clock->now().microsSinceEpoch() / 1000)));
    EXPECT_EQ(runTask(service->checkAuthStatus(true)), resultSuccess(true));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/user")), 1);
    EXPECT_TRUE(value("session_confirmed_at").startsWith(ann + QLatin1Char('|')));
}

TEST_F(AuthSession, AnUnreachableOrSlowServerKeepsTheUserSignedIn) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"offline", [this] { fake.dropNext(QStringLiteral("/auth/v1/user")); }},
        {"no answer in time", [this] { fake.delayNext(900, QStringLiteral("/auth/v1/user")); }},
    };
    signInAs(kAnnEmail, kAnnPassword);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(storage->write(SessionConfirmationStore::kKey, QStringLiteral("kept")));
        c.arrange();
        EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
        EXPECT_EQ(value("session_confirmed_at"), QStringLiteral("kept"));
        EXPECT_TRUE(client->currentSession());
    }
    EXPECT_EQ(localData->catalogueClears, 0);
    spin(std::chrono::milliseconds(700));  // the late answer arrives before the client goes
}

TEST_F(AuthSession, ARefusedTokenIsRefreshedAndARefusedRefreshSignsOutAndClearsTheUser) {
    signInAs(kAnnEmail, kAnnPassword);
    runTask(service->currentUser());  // caches the user
    ASSERT_EQ(value("user_id"), ann);

    // The access token alone is refused: the refresh confirms the session.
    fake.expireAccessTokensOf(ann);
    EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
    EXPECT_TRUE(value("session_confirmed_at").startsWith(ann + QLatin1Char('|')));

    // Both are refused.
    fake.expireAccessTokensOf(ann);
    fake.revokeRefreshTokensOf(ann);
    AuthLog events(*client);
    EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(false));
    EXPECT_TRUE(logged(QStringLiteral("[critical]")) && logged(QStringLiteral("Refresh token rejected by server (")) &&
                logged(QStringLiteral(") \u2014 clearing the session locally.")));
    EXPECT_FALSE(client->currentSession());
    EXPECT_EQ(events.events.back(), AuthEvent::signedOut);
    EXPECT_FALSE(has("session_confirmed_at"));
    EXPECT_FALSE(has("user_id"));
    EXPECT_EQ(localData->ownerBoxes, QStringList{ann});
    EXPECT_EQ(localData->catalogueClears, 1);
}

TEST_F(AuthSession, ARefreshThatCannotReachTheServerKeepsTheSession) {
    signInAs(kAnnEmail, kAnnPassword);
    fake.expireAccessTokensOf(ann);
    fake.dropNext(QStringLiteral("/auth/v1/user"));
    // The client retries the refused token itself: the refresh finds no network.
    fake.expireAccessTokensOf(ann);
    EXPECT_EQ(runTask(repository->refreshSession()), resultSuccess(true));
    fake.delayNext(900, QStringLiteral("/auth/v1/token"));
    EXPECT_EQ(runTask(repository->refreshSession()), resultSuccess(true));
    EXPECT_TRUE(client->currentSession());
    spin(std::chrono::milliseconds(700));  // the late answer arrives before the client goes
}

TEST_F(AuthSession, ASessionCloseToExpiryGoesStraightToTheRefresh) {
    fake.setAccessTokenLifetime(10);
    signInAs(kAnnEmail, kAnnPassword);
    fake.setAccessTokenLifetime(3600);
    fake.clearRequests();
    EXPECT_EQ(runTask(service->checkAuthStatus(true)), resultSuccess(true));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/token")), 1);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/user")), 0);
    EXPECT_TRUE(value("session_confirmed_at").startsWith(ann + QLatin1Char('|')));
}

TEST_F(AuthSession, TheCurrentUserFallsBackToTheCachedCopy) {
    const auto none = runTask(GetCurrentUser(service, logger).call());
    ASSERT_TRUE(none.isSuccess());
    EXPECT_TRUE(std::holds_alternative<NoUser>(none.value()));

    signInAs(kAnnEmail, kAnnPassword);
    const auto signedIn = runTask(GetCurrentUser(service, logger).call());
    ASSERT_TRUE(std::holds_alternative<AuthUser>(signedIn.value()));
    EXPECT_EQ(std::get<AuthUser>(signedIn.value()).email, QString::fromLatin1(kAnnEmail));

    // A new run whose client lost the session still shows the last user.
    runTask(storage->remove(QString::fromLatin1(SessionStore::kSessionKey)));
    build();
    ASSERT_FALSE(client->currentSession());
    const auto cached = runTask(GetCurrentUser(service, logger).call());
    ASSERT_TRUE(std::holds_alternative<AuthUser>(cached.value()));
    EXPECT_EQ(std::get<AuthUser>(cached.value()).id, ann);
}

// A server in trouble is no refusal: the session, the marker and the user's data all stay.
TEST_F(AuthSession, AServerErrorOrRateLimitDuringTheCheckKeepsTheSessionAndTheData) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"the user check fails with 503", [this] { fake.failNext(503, Json{{"msg", "down"}}, QStringLiteral("/auth/v1/user")); }},
        {"the user check is rate limited", [this] { fake.failNext(429, Json{{"msg", "slow"}}, QStringLiteral("/auth/v1/user")); }},
        {"the refresh fails with 500",
         [this] {
             fake.expireAccessTokensOf(ann);
             fake.failNext(500, Json{{"msg", "boom"}}, QStringLiteral("/auth/v1/token"));
         }},
        {"the refresh is rate limited",
         [this] {
             fake.expireAccessTokensOf(ann);
             fake.failNext(429, Json{{"error_code", "over_request_rate_limit"}}, QStringLiteral("/auth/v1/token"));
         }},
    };
    signInAs(kAnnEmail, kAnnPassword);
    runTask(service->currentUser());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(storage->write(SessionConfirmationStore::kKey, QStringLiteral("kept")));
        AuthLog events(*client);
        c.arrange();
        EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
        EXPECT_TRUE(client->currentSession());
        EXPECT_EQ(value("session_confirmed_at"), QStringLiteral("kept"));
        EXPECT_EQ(value("user_id"), ann);
        EXPECT_FALSE(std::count(events.events.begin(), events.events.end(), AuthEvent::signedOut));
    }
    EXPECT_TRUE(localData->ownerBoxes.isEmpty());
    EXPECT_EQ(localData->catalogueClears, 0);
    EXPECT_FALSE(logged(QStringLiteral("[critical]")));
    // The refresh that was put off succeeds at the next check.
    EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
    EXPECT_TRUE(value("session_confirmed_at").startsWith(ann + QLatin1Char('|')));
}

// Only the auth service's own refusal of the refresh token ends the session. A refusal that comes
// from something before the backend keeps the session, the marker and the user's data, as a
// network failure does, and the same refresh token works once the way is clear again.
TEST_F(AuthSession, ARefreshRefusedByAnythingButTheAuthServiceKeepsTheSession) {
    struct Case {
        const char *name;
        HttpReply answer;
    };
    const std::vector<Case> cases = {
        {"a gateway's 403 page", HttpReply::text("<html><body><h1>403 Forbidden</h1></body></html>", "text/html", 403)},
        {"a web server's 404 page", HttpReply::text("<html><body>Not Found</body></html>", "text/html", 404)},
        {"a 400 with a plain text body", HttpReply::text("Bad Request", "text/plain", 400)},
        {"JSON without the auth service's error code", HttpReply::json(R"({"message":"Unauthorized"})", 401)},
    };
    ProxyBeforeBackend proxy(fake);
    address = proxy.url();
    build();
    signInAs(kAnnEmail, kAnnPassword);
    runTask(service->currentUser());  // caches the user
    ASSERT_EQ(value("user_id"), ann);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(storage->write(SessionConfirmationStore::kKey, QStringLiteral("kept")));
        AuthLog events(*client);
        fake.expireAccessTokensOf(ann);  // the check goes on to the refresh
        proxy.tokenAnswer = c.answer;
        EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
        EXPECT_TRUE(client->currentSession());
        EXPECT_EQ(value("session_confirmed_at"), QStringLiteral("kept"));
        EXPECT_EQ(value("user_id"), ann);
        EXPECT_FALSE(std::count(events.events.begin(), events.events.end(), AuthEvent::signedOut));
        // Passed on again, the kept refresh token still works.
        proxy.tokenAnswer.reset();
        EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(true));
        EXPECT_TRUE(value("session_confirmed_at").startsWith(ann + QLatin1Char('|')));
    }
    EXPECT_TRUE(localData->ownerBoxes.isEmpty());
    EXPECT_EQ(localData->catalogueClears, 0);
    EXPECT_FALSE(logged(QStringLiteral("[critical]")));

    // The auth service's own word, through the same proxy, does end it.
    fake.expireAccessTokensOf(ann);
    fake.revokeRefreshTokensOf(ann);
    EXPECT_EQ(runTask(service->checkAuthStatus(false)), resultSuccess(false));
    EXPECT_FALSE(client->currentSession());
    EXPECT_EQ(localData->ownerBoxes, QStringList{ann});
}
