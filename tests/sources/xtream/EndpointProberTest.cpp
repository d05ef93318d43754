/*
 * Checks three layers of endpoint discovery: expanding a typed address into an ordered list of
 * candidate base URLs, judging a line from its status and expiry, and probing candidates over the
 * network. The first two layers are plain function calls on fixed input. The probing tests share a
 * fixture with short time limits and run the prober's coroutines through runTask against local
 * FakePanel servers. They then compare the resolved result with the requests the servers saw, so
 * both the answer and the traffic behind it are pinned.
 */
#include "app/sources/xtream/EndpointProber.h"
#include "tests/support/Coro.h"
#include "tests/support/xtream/DualSchemePort.h"
#include "tests/support/xtream/FakePanel.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

TEST(EndpointCandidates, TypedSchemeAndPortFirst) {
    // A typed port limits the list to four entries: two schemes, each with and without the port.
    // With no scheme typed, both https forms come before both http forms.
    EXPECT_EQ(xtreamEndpointCandidates("panel.example.com:8080"),
              (QStringList{"https://panel.example.com:8080", "https://panel.example.com", "http://panel.example.com:8080",
                           "http://panel.example.com"}));
    // A typed http scheme changes the order: the schemes now alternate within each port, http
    // first, so both 8080 forms precede both portless ones. Path and query are dropped.
    EXPECT_EQ(xtreamEndpointCandidates("http://panel.example.com:8080/some/path?x=1"),
              (QStringList{"http://panel.example.com:8080", "https://panel.example.com:8080", "http://panel.example.com",
                           "https://panel.example.com"}));
    // Without a typed port the list also tries a set of known ports, which brings it to fourteen.
    // The host comes back in lower case.
    const QStringList typedHttp = xtreamEndpointCandidates("http://Panel.Example.com");
    EXPECT_EQ(typedHttp.size(), 14);
    EXPECT_EQ(typedHttp.mid(0, 4), (QStringList{"http://panel.example.com", "https://panel.example.com",
                                                "http://panel.example.com:8080", "http://panel.example.com:80"}));
    // Port 80 is the http default, so typing it must lead with the same two portless URLs as
    // typing no port.
    EXPECT_EQ(typedHttp.mid(0, 2), xtreamEndpointCandidates("http://panel.example.com:80").mid(0, 2));
    // Blank input and a bare scheme hold no host, so there is nothing to probe.
    EXPECT_TRUE(xtreamEndpointCandidates("   ").isEmpty());
    EXPECT_TRUE(xtreamEndpointCandidates("http://").isEmpty());
}

TEST(EndpointCandidates, HttpsTypedIsNeverProbedOverHttp) {
    for (const char *typed : {"https://panel.example.com", "https://panel.example.com:443/x", "https://panel.example.com:8443"}) {
        const QStringList c = xtreamEndpointCandidates(QString::fromLatin1(typed));
        for (const QString &url : c) EXPECT_TRUE(url.startsWith("https://")) << typed << " " << url.toStdString();
        // An empty list would pass the loop above without checking anything.
        EXPECT_FALSE(c.isEmpty());
    }
    EXPECT_EQ(xtreamEndpointCandidates("https://panel.example.com"),
              (QStringList{"https://panel.example.com", "https://panel.example.com:443", "https://panel.example.com:2083",
                           "https://panel.example.com:2087",
                           "https://panel.example.com:2096", "https://panel.example.com:8443"}));
    // Port 443 is the https default, so typing it adds no candidate and changes no order.
    EXPECT_EQ(xtreamEndpointCandidates("https://panel.example.com:443"), xtreamEndpointCandidates("https://panel.example.com"));
    // Without a scheme every https candidate goes first, and the list still holds at most fourteen.
    const QStringList bare = xtreamEndpointCandidates("panel.example.com");
    EXPECT_EQ(bare.mid(0, 7), (QStringList{"https://panel.example.com", "https://panel.example.com:443",
                                           "https://panel.example.com:2083", "https://panel.example.com:2087",
                                           "https://panel.example.com:2096", "https://panel.example.com:8443",
                                           "http://panel.example.com"}));
    EXPECT_EQ(bare.size(), 14);
    EXPECT_EQ(bare.last(), "http://panel.example.com:25461");
}

TEST(EndpointCandidates, AMistypedSchemeIsNoHost) {
    // Each parses with the scheme as its host once "http://" goes in front.
    for (const char *typed : {"https:/panel.example.com", "http:/panel.example.com:8080", "HTTPS:/panel.example.com",
                              "https//panel.example.com", "http://https/player_api.php"})
        EXPECT_TRUE(xtreamEndpointCandidates(QString::fromLatin1(typed)).isEmpty()) << typed;
    // Only a host that is exactly a scheme word is refused; one that merely begins with "https" or
    // "http" stays valid.
    EXPECT_EQ(xtreamEndpointCandidates("https.example.com:8080").value(0), "https://https.example.com:8080");
    EXPECT_EQ(xtreamEndpointCandidates("http://http-panel.example.com").value(0), "http://http-panel.example.com");
}

TEST(EndpointLine, ExpiryAndInactiveLines) {
    simdjson::dom::parser parser;
    // The returned element points into the parser's document, which the next parse overwrites, so
    // each one has to be converted before value is called again.
    auto value = [&](const char *json) { return std::optional(parser.parse(std::string(json)).value_unsafe()); };
    EXPECT_EQ(expiryFromEpochSeconds(value("\"1767225599\"")), expiryFromEpochSeconds(value("1767225599")));
    // The fraction is cut off, not rounded: rounding 1767225599.9 up would give
    // 2026-01-01T00:00:00.
    EXPECT_EQ(expiryFromEpochSeconds(value("1767225599.9"))->toIso(), "2025-12-31T23:59:59.000Z");
    EXPECT_EQ(expiryFromEpochSeconds(value("null")), std::nullopt);
    // Zero and negative seconds mean no expiry, not a date in or before 1970.
    EXPECT_EQ(expiryFromEpochSeconds(value("\"0\"")), std::nullopt);
    EXPECT_EQ(expiryFromEpochSeconds(value("-5")), std::nullopt);
    EXPECT_EQ(expiryFromEpochSeconds(value("\"soon\"")), std::nullopt);
    EXPECT_EQ(expiryFromEpochSeconds(value("99999999999999999")), std::nullopt);  // past the calendar: no expiry
    EXPECT_EQ(expiryFromEpochSeconds(std::nullopt), std::nullopt);

    const DateTime now = *DateTime::parseIso(u"2025-06-01T00:00:00Z");
    struct Case {
        std::optional<QString> status;
        std::optional<DateTime> expiry;
        bool inactive;
    };
    // An expiry equal to now already counts as inactive. A missing or empty status is not inactive
    // by itself, and " UNKNOWN " passes despite its blanks and capitals, while "Banned" is
    // inactive even with three days left.
    const Case cases[] = {
        {"Expired", std::nullopt, true},  {"Active", now.addDays(-1), true}, {"Active", now, true},
        {"Active", now.addDays(1), false}, {" UNKNOWN ", std::nullopt, false}, {std::nullopt, std::nullopt, false},
        {"", now.addDays(3), false},      {"Banned", now.addDays(3), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLineInactive(ResolvedEndpoint{"x", true, c.status, c.expiry}, now), c.inactive)
            << c.status.value_or("none").toStdString();
}

namespace {

// Probes go to 127.0.0.1 panels whose base URLs stand in for candidates.
class ProbeTest : public ::testing::Test {
protected:
    // 400 ms is the limit for one candidate and 800 ms for the whole run; the timing checks below
    // are derived from these two numbers.
    EndpointProber prober{systemClock(), ProbeLimits{400ms, 800ms}};
};

}  // namespace

TEST_F(ProbeTest, OutcomesOfOneCandidate) {
    // The ampersand in the password would split the form field if it were sent unencoded; the
    // formValue check below would then see only "p".
    FakePanel panel("user", "p&ss");
    auto probe = [&] { return runTask(prober.probeXtreamEndpoint(panel.serverUrl(), "user", "p&ss"), 5s); };

    auto ok = probe();
    EXPECT_EQ(ok.outcome, XtreamProbeOutcome::ok);
    EXPECT_EQ(ok.status, "Active");
    EXPECT_EQ(ok.expiry, DateTime::parseIso(u"2099-12-31T23:59:59Z"));
    const auto &seen = panel.server().requests().last();
    EXPECT_EQ(FakePanel::formValue(seen, "password"), "p&ss");
    EXPECT_TRUE(seen.header("User-Agent").startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
    EXPECT_EQ(seen.header("Accept"), "application/json, text/plain, */*");

    struct Case {
        HttpReply reply;
        XtreamProbeOutcome outcome;
    };
    HttpReply hang;
    hang.hang = true;
    // A user_info object decides that a panel answered, and its auth value then separates ok from
    // badAuth: "1", true and 1 accept, while 0, "0" and a missing auth refuse. Other JSON shapes,
    // HTML, a 401 and silence are unreachable. A raw tab, a lone surrogate or Latin-1 bytes inside
    // texts must not spoil an otherwise good answer.
    const Case cases[] = {
        {HttpReply::json(R"({"user_info":{"auth":"1","status":"Expired"}})"), XtreamProbeOutcome::ok},
        {HttpReply::json(R"({"user_info":{"auth":true}})"), XtreamProbeOutcome::ok},
        {HttpReply::json(R"({"user_info":{"auth":0}})"), XtreamProbeOutcome::badAuth},
        {HttpReply::json(R"({"user_info":{"auth":"0"}})"), XtreamProbeOutcome::badAuth},
        {HttpReply::json(R"({"user_info":{}})"), XtreamProbeOutcome::badAuth},
        {HttpReply::json(R"({"user_info":[]})"), XtreamProbeOutcome::unreachable},
        {HttpReply::json(R"([1])"), XtreamProbeOutcome::unreachable},
        {HttpReply::text("<html>", "text/html"), XtreamProbeOutcome::unreachable},
        {HttpReply::text("Unauthorized", "text/html", 401), XtreamProbeOutcome::unreachable},
        {HttpReply::json("{\"user_info\":{\"auth\":1,\"message\":\"wel\tcome\\ud800\"}}"), XtreamProbeOutcome::ok},
        {HttpReply::text("{\"user_info\":{\"auth\":1,\"status\":\"Actif \xe9t\xe9\"}}", "text/plain"), XtreamProbeOutcome::ok},
        {hang, XtreamProbeOutcome::unreachable},
    };
    // The hanging reply is last on purpose of order: it stays served after the loop, where the
    // next probe meets it again.
    for (const auto &c : cases) {
        panel.serve("", c.reply);
        EXPECT_EQ(probe().outcome, c.outcome) << c.reply.body.constData();
    }
    EXPECT_EQ(probe().outcome, XtreamProbeOutcome::unreachable);  // the hang, cut at the per-candidate limit
    panel.serve("", HttpReply::text("{\"user_info\":{\"auth\":1,\"status\":\"Actif \xe9t\xe9\"}}", "text/plain"));
    EXPECT_EQ(probe().status, QString::fromUtf8("Actif été"));  // Latin-1 without a declared charset
}

TEST_F(ProbeTest, RunsWithoutCredentialsOrAddressSendNothing) {
    FakePanel panel;
    // A password of blanks counts as missing, so the run ends with a default result before any
    // request goes out.
    auto r = runTask(prober.probeXtreamEndpoints(panel.serverUrl(), "user", "  "));
    EXPECT_EQ(r, ResolvedEndpoint{});
    EXPECT_EQ(endpointErrorKey(r), "error_endpoint_unreachable");
    EXPECT_EQ(panel.server().requestCount(), 0);

    for (const QString &address : {QString(), "https:/" + panel.serverUrl().mid(7)}) {
        auto refused = runTask(prober.probeXtreamEndpoints(address, "user", "pass"));
        EXPECT_TRUE(refused.invalidAddress) << address.toStdString();
        EXPECT_EQ(endpointErrorKey(refused), "validation_server_url_invalid");
    }
}

TEST_F(ProbeTest, AFullRunReachesAPanelAndTrimsTheLogin) {
    FakePanel panel;
    auto r = runTask(prober.probeXtreamEndpoints(panel.serverUrl() + "/ignored/path", " user ", " pass "), 10s);
    // The result is the bare base URL, without the typed path.
    EXPECT_EQ(r.endpoint, panel.serverUrl());
    EXPECT_TRUE(r.reachedPanel);
    EXPECT_EQ(r.status, "Active");

    FakePanel refusing("other", "login");
    auto refused = runTask(prober.probeXtreamEndpoints(refusing.serverUrl(), "user", "pass"), 10s);
    EXPECT_EQ(refused.endpoint, std::nullopt);
    // The panel answered but refused the login. This flag is what separates the login error key
    // from the unreachable one when no endpoint was found.
    EXPECT_TRUE(refused.reachedPanel);
    EXPECT_EQ(endpointErrorKey(refused), "error_endpoint_auth_failed");
}

TEST_F(ProbeTest, WithoutATypedSchemeHttpIsTriedOnlyWhereHttpsReachedNothing) {
    // The port takes both schemes; its https side refuses, stays silent until the probe gives up
    // (400 ms, on a timer that may fire 5% early), or is a panel.
    using Tls = DualSchemePort::Tls;
    struct Case {
        const char *name;
        Tls tls;
        std::optional<HttpReply> httpsAnswer;  // the TLS panel's account answer, when not its own
        const char *endpointScheme;            // nullptr: no endpoint
        qint64 httpNotBeforeMs;                // -1: http never tried
    };
    // The 380 is the 400 ms candidate limit less 5%. In the 401 case https did get an answer, so
    // http stays untried and the run ends without an endpoint.
    const Case cases[] = {
        {"https refused", Tls::refuse, std::nullopt, "http", 0},
        {"https silent", Tls::hang, std::nullopt, "http", 380},
        {"https panel", Tls::serve, std::nullopt, "https", -1},
        {"https 401", Tls::serve, HttpReply::text("Unauthorized", "text/html", 401), nullptr, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePanel plain, secure;
        if (c.httpsAnswer) secure.serve("", *c.httpsAnswer);
        // Plain connections lead to one panel and TLS connections to the other, so each panel's
        // request count tells which scheme was used.
        DualSchemePort port(plain.server().port(), c.tls, secure.server().port());
        const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(port.serverPort());

        auto r = runTask(prober.probeXtreamEndpoints(hostPort, "user", "pass"), 10s);
        EXPECT_EQ(r.endpoint, c.endpointScheme ? std::optional(QString::fromLatin1(c.endpointScheme) + "://" + hostPort)
                                               : std::nullopt);
        EXPECT_GE(port.openedCount("https"), 1);
        // One comparison covers both directions: the plain panel must be asked when http is
        // expected and must stay untouched otherwise.
        EXPECT_EQ(plain.server().requestCount() > 0, c.httpNotBeforeMs >= 0);
        if (c.httpNotBeforeMs >= 0) {
            // The later of the two times is the bound, so even with a not-before time of 0, http
            // may not open ahead of https.
            EXPECT_GE(port.firstOpenedMs("http"), std::max(c.httpNotBeforeMs, port.firstOpenedMs("https")));
        } else {
            EXPECT_EQ(port.openedCount("http"), 0);
        }
        if (c.tls == Tls::serve) {
            EXPECT_GE(secure.server().requestCount(), 1);
        }
    }
}

TEST_F(ProbeTest, TheOverallLimitStopsNewBatches) {
    // A panel that never answers: each batch waits out the per-candidate limit, and no batch
    // starts once the overall limit has passed.
    FakePanel hanging;
    HttpReply hang;
    hang.hang = true;
    hanging.serve("", hang);
    QElapsedTimer t;
    t.start();
    // A port without a scheme yields the four-candidate list, which keeps the number of batches
    // small.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(hanging.server().port());
    auto r = runTask(prober.probeXtreamEndpoints(address, "user", "pass"), 10s);
    // Silence does not count as reaching a panel, so the result equals a default one.
    EXPECT_EQ(r, ResolvedEndpoint{});
    // Four candidates: two batches at most; the second starts at ~400 ms < 800 ms.
    EXPECT_LT(t.elapsed(), 2500);
    // Shows that the empty result came from waiting on the panel, not from never asking it.
    EXPECT_GE(hanging.server().requestCount(), 1);
}
