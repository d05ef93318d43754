/*
 * Turns source failures into the message keys shown to the user, and checks that the choice rests
 * on the error's kind and status. The first test provokes real failures against local servers, a
 * closed port and a host name that cannot resolve, so it covers the clients' own error mapping as
 * well as `classifyNetworkError`. The second builds errors by hand to fix which key wins when
 * several loads fail. The last checks that a labelled failure hides the login.
 */
#include "app/library/catalog/LoadErrors.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "tests/support/Coro.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestTls.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::HttpReply;
using test::LocalHttpServer;
using test::runTask;

// A port nothing listens on.
quint16 closedPort() {
    // Port 0 lets the system pick a free port, and closing the server gives it up again, so a
    // connection there is refused. The cases call this just before their request.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Runs one live category load and returns its failure. A new registry for each call keeps cases
// from sharing a client. A missing client or a request that succeeds throws, so the test cannot
// pass on an empty error.
SourceError panelError(const QString &serverUrl, const QString &user = "user",
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    XtreamClientRegistry clients;
    auto client = clients.getXtreamClient(AccountCredentials{user, "pass", serverUrl, AccountSourceType::xtream});
    if (!client) throw std::runtime_error("no client");
    auto answer = runTask(client.value()->loadLiveCategories(CallOptions{limit}));
    if (answer) throw std::runtime_error("the request succeeded");
    return answer.failure();
}

TEST(LoadErrors, ClassifiesRealFailuresByTheirKind) {
    test::LogCapture log;
    // The handler would give a valid empty list, so a failure here can only come from the
    // connection, before any answer is read.
    LocalHttpServer tls(test::TestTls::get().serverConfiguration(), [](const auto &) { return HttpReply::json("[]"); });
    LocalHttpServer statuses([](const test::HttpRequestSeen &r) {
        // The login names the answer: "hang", or a status.
        if (r.query("username") == "hang") {
            HttpReply reply;
            reply.hang = true;
            return reply;
        }
        // The user name "403" becomes status 403, which lets one server play every status case.
        return HttpReply::text("no", "text/plain", r.query("username").toInt());
    });
    const QString local = QStringLiteral("http://127.0.0.1:%1").arg(statuses.port());
    struct Case {
        const char *name;
        // A function and not a ready error, so each request runs when its case is reached.
        std::function<SourceError()> fail;
        QString key;
    };
    // The ".invalid" domain is reserved and never resolves. A refused certificate shares the key
    // of a refused port, and 401 shares that of 403, while 500 falls to the generic key. The
    // hanging case sets a limit of 300 ms so that it need not wait for the default ten seconds.
    const std::vector<Case> cases = {
        {"refused port", [] { return panelError(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())); }, "error_network_connection"},
        {"unresolvable host", [] { return panelError("http://panel.invalid"); }, "error_dns_resolution_failed"},
        {"self-signed certificate", [&] { return panelError(QStringLiteral("https://127.0.0.1:%1").arg(tls.port())); },
         "error_network_connection"},
        {"401", [&] { return panelError(local, "401"); }, "error_panel_access_denied"},
        {"403", [&] { return panelError(local, "403"); }, "error_panel_access_denied"},
        {"500", [&] { return panelError(local, "500"); }, "error_content_load_generic"},
        {"time-out", [&] { return panelError(local, "hang", std::chrono::milliseconds(300)); }, "error_connection_timeout"},
        {"portal refused", [] {
             StalkerPortalClient portals(std::make_shared<HttpClient>());
             auto r = runTask(portals.loadPortalCatalogue("key", QStringLiteral("http://127.0.0.1:%1/c/").arg(closedPort()),
                                                          "00:1A:79:00:00:01"));
             return r ? SourceError{} : r.failure();
         }, "error_network_connection"},
    };
    for (const auto &c : cases) {
        const SourceError error = c.fail();
        EXPECT_EQ(classifyNetworkError(error).toStdString(), c.key.toStdString()) << c.name << ": " << error.message.toStdString();
    }
}

TEST(LoadErrors, SeveralFailuresGiveTheFirstKeyByPriority) {
    const SourceError denied = SourceError::of("x", HttpErrorKind::httpStatus, 403);
    const SourceError dns = SourceError::of("x", HttpErrorKind::dns);
    const SourceError network = SourceError::of("x", HttpErrorKind::connection);
    const SourceError timeout = SourceError::of("x", HttpErrorKind::timeout);
    // The text reads like a refused connection and a time-out, but the kind is a bad body. It must
    // give the generic key, which shows that the text is not searched.
    const SourceError body = SourceError::of("Connection refused, timed out", HttpErrorKind::badBody);
    struct Case {
        QList<SourceError> errors;
        QString key;
    };
    // In the first three cases the winner stands last, so neither position nor number decides: two
    // time-outs still lose to one DNS failure. An empty list is allowed and gives the generic key.
    const std::vector<Case> cases = {
        {{network, denied}, "error_panel_access_denied"},
        {{timeout, network}, "error_network_connection"},
        {{timeout, timeout, dns}, "error_dns_resolution_failed"},
        {{body, timeout}, "error_connection_timeout"},
        {{body}, "error_content_load_generic"},
        {{}, "error_content_load_generic"},
    };
    for (const auto &c : cases) EXPECT_EQ(classifyLoadError(c.errors).toStdString(), c.key.toStdString());
}

TEST(LoadErrors, LabelledFailuresAreRedacted) {
    const Failure f = labelledFailure("Error fetching server info", "GET http://panel.test/live/alice/s3cret/1.ts failed");
    // The host and the "/live/" part stay readable; the two path segments after it, user name and
    // password, must be gone.
    EXPECT_TRUE(f.message.startsWith("Error fetching server info: GET http://panel.test/live/"));
    EXPECT_FALSE(f.message.contains("s3cret"));
    EXPECT_FALSE(f.message.contains("alice"));
}

}  // namespace
}  // namespace brevlin
