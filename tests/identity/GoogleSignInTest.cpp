// Google sign-in through the loopback listener: what the listener accepts, and the whole flow
// with the fake backend and a browser (an in-process one, and headless Chromium when installed).

#include "app/identity/auth/LoopbackRedirectServer.h"
#include "app/identity/screens/AuthController.h"
#include "tests/identity/AuthFixture.h"
#include "tests/support/Requirement.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace brevlin;
using namespace brevlin::test;

namespace {

// A port that was free a moment ago.
quint16 freePort() {
    // Port 0 lets the system pick an unused port. The probe closes when the function returns,
    // which frees the number again, so callers bind it soon afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// What a test keeps of a reply. The status stays 0 when no HTTP answer came at all, as with a
// refused connection, and the tests of a closed listener compare against that 0.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray cacheControl;
};

// Sends one request and waits for its answer (a held request may answer later).
class Browser {
public:
    // Returns at once with the request still running, so a test can leave it pending while the
    // sign-in goes on. The reply is handed to await later, which reads and releases it.
    QNetworkReply *send(const QByteArray &method, const QUrl &url) {
        QNetworkRequest request(url);
        // Redirects are followed unless they lead from https to http, so the status a test reads
        // belongs to the last page reached.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        return m_nam.sendCustomRequest(request, method);
    }
    // Needs nothing but the reply, so it is static and works for requests that were sent long
    // before by any Browser.
    static Answer await(QNetworkReply *reply) {
        // A reply makes progress only while events are processed, and so does the listener in this
        // same process; a plain blocking wait would never see it finish.
        spinUntil([&] { return reply->isFinished(); });
        // Everything is copied out before the reply is released. The braces fill status, body and
        // cacheControl in that order, and a missing status attribute converts to 0.
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                 reply->rawHeader("cache-control")};
        // Deletion waits for the event loop, as Qt asks for replies; the caller must not touch the
        // pointer afterwards.
        reply->deleteLater();
        return a;
    }
    Answer get(const QUrl &url) { return await(send("GET", url)); }

private:
    QNetworkAccessManager m_nam;
};

// Joins the parts as text, so an IPv6 host has to come in brackets, as in "[::1]", and the path
// with its leading slash. The path is put in last, so an escape in it such as %20 is not taken for
// a place marker.
QUrl at(const QString &host, quint16 port, const QString &pathAndQuery) {
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(pathAndQuery));
}

}  // namespace

// bind goes through the given ports in order: the first is held by another server, so the second
// has to be used. With the held port as the sole candidate there is no server at all.
TEST(LoopbackRedirect, TakesTheNextPortWhenOneIsTakenAndNamesLocalhost) {
    // Keeps listening to the end of the test, because its port must be refused in the first bind
    // and again in the last one.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 next = freePort();
    auto server = LoopbackRedirectServer::bind({taken.serverPort(), next});
    ASSERT_TRUE(server);
    EXPECT_EQ(server->port(), next);
    const QUrl redirect = server->redirectUrl();
    // RemovePath leaves scheme, host and port. The address must say "localhost" and not a numeric
    // address.
    EXPECT_EQ(redirect.toString(QUrl::RemovePath), QStringLiteral("http://localhost:%1").arg(next));
    // One slash and 32 lower-case hex digits, which is 128 bits of secret in the path.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/[0-9a-f]{32}$")).match(redirect.path()).hasMatch()) << redirect.path().toStdString();
    // Closing gives the port back, so the next bind can take the same number. The two addresses
    // then differ in nothing but the path.
    server->close();
    auto again = LoopbackRedirectServer::bind({next});
    ASSERT_TRUE(again);
    EXPECT_NE(again->redirectUrl().path(), redirect.path()) << "a secret of each attempt";
    again->close();
    EXPECT_FALSE(LoopbackRedirectServer::bind({taken.serverPort()}));
}

// The wait starts first, then stray requests arrive, then the real one. The real one is held open
// until answer is called, so the browser learns the result of the exchange and not just that a
// code came in.
TEST(LoopbackRedirect, OnlyAGetOfTheRedirectPathEndsTheWaitAndItIsAnsweredAfterTheExchange) {
    auto server = LoopbackRedirectServer::bind({freePort()});
    ASSERT_TRUE(server);
    const quint16 port = server->port();
    const QString secret = server->redirectUrl().path();
    // Begun before any request is sent and collected further down by runTask. The ten seconds have
    // to cover all the stray requests in between.
    auto wait = server->waitForCode(std::chrono::seconds(10));
    Browser browser;
    struct Stray {
        const char *method;
        QString path;
    };
    // Forged answers from anyone who knows only the port: without the attempt's path they change nothing.
    for (const Stray &s : {Stray{"POST", secret + "?code=forged"}, Stray{"GET", "/?code=forged"},
                           Stray{"GET", "/?error=access_denied&error_description=Call%20us"},
                           Stray{"GET", secret + "x?code=forged"}, Stray{"GET", secret + "/?code=forged"},
                           Stray{"GET", "/favicon.ico"}, Stray{"GET", secret}}) {
        SCOPED_TRACE(std::string(s.method) + " " + s.path.toStdString());
        // Each stray is answered 404 straight away while the wait stays open. The paths with an
        // added "x" or "/" show that the whole path is compared, and the last entry shows that the
        // right path without a code or an error is not enough.
        EXPECT_EQ(browser.await(browser.send(s.method, at(QStringLiteral("127.0.0.1"), port, s.path))).status, 404);
    }
    // A head over the cap is dropped, even when it arrives in one piece.
    {
        // A bare socket lets the test write a head of any size in one piece.
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(raw.waitForConnected(5000));
        // The request has the right method, path and a code, so its size is the one reason to drop
        // it: the padding alone is 17 * 1024 = 17408 bytes.
        raw.write("GET " + secret.toLatin1() + "?code=huge HTTP/1.1\r\nX-Pad: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n");
        // The loop ends when the listener closes the connection. Whatever text came before that
        // must not be a success answer.
        spinUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; });
        EXPECT_FALSE(raw.readAll().startsWith("HTTP/1.1 200"));
    }
    // A code beside an error still counts as the code; the browser over ::1 reaches the listener.
    const QString host = server->listensOnIpv6() ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
    QNetworkReply *held = browser.send("GET", at(host, port, secret + "?code=good-code&error=odd"));
    // The outcome is ready although the browser has had no answer yet; that gap is where the
    // caller exchanges the code.
    const LoopbackOutcome outcome = runTask(std::move(wait));
    EXPECT_EQ(outcome.kind, LoopbackOutcome::code);
    EXPECT_EQ(outcome.text, QStringLiteral("good-code"));
    // Gives a page that was sent too early the time to arrive. Without the pause the next check
    // could pass just because no event had been handled.
    spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(held->isFinished());  // no page before the exchange

    server->answer(true);
    // The server goes away right after the answer, and the page must still reach the browser
    // whole.
    server.reset();
    const Answer page = Browser::await(held);
    EXPECT_EQ(page.status, 200);
    // The page's address carries the code, so the browser is told not to store it.
    EXPECT_EQ(page.cacheControl, "no-store");
    EXPECT_TRUE(page.body.contains("You're signed in"));
}

// A refusal needs no exchange, so the listener answers it by itself: the page is read completely
// before the outcome is collected, and answer is never called.
TEST(LoopbackRedirect, AnErrorAnswersTheFailurePageWithTheDescriptionEscaped) {
    struct Case {
        const char *query;
        const char *failure;
        const char *shown;
    };
    // The first description decodes to "<b>No</b> & bye": the outcome keeps it as plain text, the
    // page shows it escaped. In the second the error is present but empty, which still counts as a
    // refusal and gets the standard texts.
    const std::vector<Case> cases = {
        {"/?error=access_denied&error_description=%3Cb%3ENo%3C%2Fb%3E%20%26%20bye", "<b>No</b> & bye",
         "&lt;b&gt;No&lt;/b&gt; &amp; bye"},
        {"/?error=", "Sign in was cancelled.", "Something interrupted the sign-in. Return to the app and try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        auto server = LoopbackRedirectServer::bind({freePort()});
        ASSERT_TRUE(server);
        auto wait = server->waitForCode(std::chrono::seconds(10));
        Browser browser;
        // The redirect path has no trailing slash and is compared whole, so "+ 1" skips the slash
        // of the query text and appends "?error=..." directly.
        const Answer page = browser.get(at(QStringLiteral("127.0.0.1"), server->port(),
                                           server->redirectUrl().path() + QString::fromLatin1(c.query + 1)));
        const LoopbackOutcome outcome = runTask(std::move(wait));
        EXPECT_EQ(outcome.kind, LoopbackOutcome::refused);
        EXPECT_EQ(outcome.text, QString::fromUtf8(c.failure));
        EXPECT_EQ(page.status, 200);
        // Either spelling of the apostrophe is accepted, escaped or plain.
        EXPECT_TRUE(page.body.contains("Sign-in didn&#39;t finish") || page.body.contains("Sign-in didn't finish"));
        EXPECT_TRUE(page.body.contains(c.shown)) << page.body.toStdString();
        EXPECT_FALSE(page.body.contains("<b>No"));
    }
}

namespace {

// The flow against the fake backend; the "browser" plays the provider: it signs Bob in for the
// challenge of the authorize address and comes back to the redirect target.
class GoogleFlow : public AuthFixture {
protected:
    // Builds the auth stack anew with one free port and `open` in place of the system browser.
    // Each test calls it before it starts a sign-in. What `open` returns says whether a browser
    // came up, and `limit` bounds the wait for the code.
    void useBrowser(std::function<bool(const QUrl &)> open, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        AuthRepositoryOptions o;
        o.loopbackPorts = {freePort()};
        o.googleLimit = limit;
        o.openBrowser = std::move(open);
        build(o);
    }
    // The provider's answer to an authorize address: the redirect target with a code for Bob.
    QUrl providerRedirect(const QUrl &authorize, const QString &host = QStringLiteral("localhost")) {
        // The code is issued for the challenge in the authorize address, so it fits the attempt
        // that made this address and no other. The redirect target keeps its port and secret path;
        // the host is replaced so that a test can force IPv4 or IPv6.
        const QUrlQuery q(authorize);
        QUrl target(q.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
        target.setHost(host);
        target.setQuery(QStringLiteral("code=") +
                        fake.issueAuthCode(bob, q.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded)));
        return target;
    }
    // Sends the requests of the browser callbacks. The replies in `pages` belong to its network
    // manager until a test awaits them.
    Browser browser;
    std::vector<QNetworkReply *> pages;
};

}  // namespace

TEST_F(GoogleFlow, TheCodeIsExchangedAndTheSessionStoredOverEitherLoopbackAddress) {
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("[::1]")}) {
        SCOPED_TRACE(host.toStdString());
        // The callback sends the request and returns without waiting. The page is answered after
        // the exchange, and the exchange cannot begin before this callback has returned.
        useBrowser([&](const QUrl &authorize) {
            pages.push_back(browser.send("GET", providerRedirect(authorize, host)));
            return true;
        });
        const auto r = runTask(SignInWithGoogle(service, logger).call());
        ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
        // The same user has to appear in the result, in the client and in the stored value.
        EXPECT_EQ(r.value().user.id, bob);
        EXPECT_TRUE(r.value().hasSession);
        EXPECT_EQ(client->currentUser()->id, bob);
        EXPECT_EQ(value("user_id"), bob);
        EXPECT_TRUE(Browser::await(pages.back()).body.contains("You're signed in"));
        // Ends the session so that the round for the second address starts signed out and cannot
        // pass on what the first one left.
        runTask(service->signOut());
    }
}

TEST_F(GoogleFlow, ARefusedExchangeShowsTheFailurePage) {
    useBrowser([&](const QUrl &authorize) {
        QUrl target = providerRedirect(authorize);
        // The path stays right, so the listener accepts the request; the backend never issued this
        // code, so it is the exchange that fails.
        target.setQuery(QStringLiteral("code=not-issued"));
        pages.push_back(browser.send("GET", target));
        return true;
    });
    const auto r = runTask(SignInWithGoogle(service, logger).call());
    ASSERT_TRUE(r.isFailure());
    EXPECT_TRUE(r.failure().message.startsWith(QStringLiteral("Google sign in failed: ")));
    const Answer page = Browser::await(pages.back());
    // The text stops before the apostrophe, so it matches whichever way the page spells it.
    EXPECT_TRUE(page.body.contains("Sign-in didn")) << page.body.toStdString();
    EXPECT_FALSE(page.body.contains("You're signed in"));
    EXPECT_FALSE(client->currentSession());
}

TEST_F(GoogleFlow, StrayRequestsDoNotEndTheWaitAndTheLimitClosesTheListener) {
    // Copied out of the callback because the port is needed once more after the sign-in has ended.
    quint16 port = 0;
    useBrowser(
        [&](const QUrl &authorize) {
            const QUrl redirect(QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
            port = redirect.port();
            // The right path with the wrong method; the two requests after it have the right
            // method but the wrong path. None may end the wait, so the 800 ms limit has to.
            pages.push_back(browser.send("POST", at(QStringLiteral("127.0.0.1"), port, redirect.path() + "?code=x")));
            pages.push_back(browser.send("GET", at(QStringLiteral("127.0.0.1"), port, QStringLiteral("/?code=x"))));
            pages.push_back(browser.send("GET", at(QStringLiteral("127.0.0.1"), port, QStringLiteral("/other?code=x"))));
            return true;
        },
        std::chrono::milliseconds(800));
    const auto r = runTask(SignInWithGoogle(service, logger).call());
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().message, QStringLiteral("Sign in timed out. Please try again."));
    for (QNetworkReply *p : pages) EXPECT_EQ(Browser::await(p).status, 404);
    // Nobody listens any more.
    EXPECT_EQ(browser.get(at(QStringLiteral("127.0.0.1"), port, QStringLiteral("/?code=late"))).status, 0);
}

// A callback that reports failure ends the attempt with its own message; no wait for a code
// follows.
TEST_F(GoogleFlow, ABrowserThatCannotOpenFailsAtOnce) {
    useBrowser([](const QUrl &) { return false; });
    const auto r = runTask(SignInWithGoogle(service, logger).call());
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().message, QStringLiteral("Could not open the browser for sign in."));
}

// Here a real browser loads the authorize address and follows the redirects, so no callback plays
// the provider.
TEST_F(GoogleFlow, HeadlessChromiumSignsIn) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    BREVLIN_REQUIRE(!chromium.isEmpty(), "chromium is not installed");
    // The fake answers the authorize address itself in this test, so it must know beforehand whom
    // to sign in.
    fake.setOAuthUser(bob);
    // An empty profile keeps the user's own browser data out of the test. It is declared before
    // the process, so the folder is removed after the process object is gone.
    QTemporaryDir profile;
    std::unique_ptr<QProcess> process;
    useBrowser([&](const QUrl &authorize) {
        // Held outside the callback, because a QProcess that is destroyed kills its program, and
        // the page is loaded after the callback returns.
        process = std::make_unique<QProcess>();
        process->start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
                                  QStringLiteral("--timeout=8000"), QStringLiteral("--dump-dom"), authorize.toString()});
        return true;
    });
    // Forty seconds is more than the flow's own twenty, so a browser that never comes back shows
    // up as a failed sign-in with a message.
    const auto r = runTask(SignInWithGoogle(service, logger).call(), std::chrono::seconds(40));
    ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
    EXPECT_EQ(client->currentUser()->id, bob);
    EXPECT_EQ(value("user_id"), bob);
    // The page names a web-font service that the test machine cannot reach: the dump waits for it.
    ASSERT_TRUE(process->waitForFinished(30000));

}

// A closed browser tab leaves nothing to come back: the user can give up the wait at once.
TEST_F(GoogleFlow, TheUserCanCancelTheWaitAndTheListenerCloses) {
    // Stays 0 until the browser callback has run, so it also tells the test that the attempt has
    // reached the wait.
    quint16 port = 0;
    useBrowser([&](const QUrl &authorize) {
        port = QUrl(QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded)).port();
        return true;
    });
    // Of the dependencies only the Google use case is set, since the test calls nothing that needs
    // the others.
    AuthController auth(AuthControllerDeps{nullptr, nullptr, std::make_shared<SignInWithGoogle>(service, logger), nullptr,
                                           nullptr, nullptr, nullptr});
    auth.cancelGoogleSignIn();  // nothing waits yet: nothing happens
    auto attempt = auth.signInWithGoogle();
    ASSERT_TRUE(spinUntil([&] { return port != 0; }));
    EXPECT_TRUE(auth.waitingForGoogle());
    const auto started = std::chrono::steady_clock::now();
    auth.cancelGoogleSignIn();
    // Two seconds is far below the flow's limit of twenty, so an attempt that ends in this time
    // was ended by the cancel and not by the limit.
    runTask(std::move(attempt), std::chrono::seconds(2));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(auth.isLoading());
    EXPECT_FALSE(auth.waitingForGoogle());
    EXPECT_EQ(auth.status(), AuthController::Status::Initial) << "no error dialog for the user's own choice";
    EXPECT_EQ(browser.get(at(QStringLiteral("127.0.0.1"), port, QStringLiteral("/?code=late"))).status, 0);
    EXPECT_FALSE(client->currentSession());
}
