#include "app/sources/xtream/EndpointProber.h"
#include "tests/support/Coro.h"
#include "tests/support/xtream/FakePanel.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

TEST(EndpointCandidates, TypedSchemeAndPortFirst) {
    EXPECT_EQ(xtreamEndpointCandidates("panel.example.com:8080"),
              (QStringList{"https://panel.example.com:8080", "http://panel.example.com:8080", "https://panel.example.com",
                           "http://panel.example.com"}));
    EXPECT_EQ(xtreamEndpointCandidates("http://panel.example.com:8080/some/path?x=1"),
              (QStringList{"http://panel.example.com:8080", "https://panel.example.com:8080", "http://panel.example.com",
                           "https://panel.example.com"}));
    const QStringList typedHttp = xtreamEndpointCandidates("http://Panel.Example.com");
    EXPECT_EQ(typedHttp.size(), 14);
    EXPECT_EQ(typedHttp.mid(0, 4), (QStringList{"http://panel.example.com", "https://panel.example.com",
                                                "http://panel.example.com:8080", "http://panel.example.com:80"}));
    EXPECT_EQ(typedHttp.mid(0, 2), xtreamEndpointCandidates("http://panel.example.com:80").mid(0, 2));
    EXPECT_TRUE(xtreamEndpointCandidates("   ").isEmpty());
    EXPECT_TRUE(xtreamEndpointCandidates("http://").isEmpty());
}

TEST(EndpointCandidates, HttpsTypedIsNeverProbedOverHttp) {
    for (const char *typed : {"https://panel.example.com", "https://panel.example.com:443/x", "https://panel.example.com:8443"}) {
        const QStringList c = xtreamEndpointCandidates(QString::fromLatin1(typed));
        for (const QString &url : c) EXPECT_TRUE(url.startsWith("https://")) << typed << " " << url.toStdString();
        EXPECT_FALSE(c.isEmpty());
    }
    EXPECT_EQ(xtreamEndpointCandidates("https://panel.example.com"),
              (QStringList{"https://panel.example.com", "https://panel.example.com:443", "https://panel.example.com:2083",
                           "https://panel.example.com:2087",
                           "https://panel.example.com:2096", "https://panel.example.com:8443"}));
    EXPECT_EQ(xtreamEndpointCandidates("https://panel.example.com:443"), xtreamEndpointCandidates("https://panel.example.com"));
    // Without a scheme https goes first, and the list still holds at most fourteen.
    const QStringList bare = xtreamEndpointCandidates("panel.example.com");
    EXPECT_EQ(bare.first(), "https://panel.example.com");
    EXPECT_EQ(bare.size(), 14);
}

TEST(EndpointLine, ExpiryAndInactiveLines) {
    simdjson::dom::parser parser;
    auto value = [&](const char *json) { return std::optional(parser.parse(std::string(json)).value_unsafe()); };
    EXPECT_EQ(expiryFromEpochSeconds(value("\"1767225599\"")), expiryFromEpochSeconds(value("1767225599")));
    EXPECT_EQ(expiryFromEpochSeconds(value("1767225599.9"))->toIso(), "2025-12-31T23:59:59.000Z");
    EXPECT_EQ(expiryFromEpochSeconds(value("null")), std::nullopt);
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
    EndpointProber prober{systemClock(), ProbeLimits{400ms, 800ms}};
};

}  // namespace

TEST_F(ProbeTest, OutcomesOfOneCandidate) {
    FakePanel panel("user", "p&ss");
    auto probe = [&] { return runTask(prober.probeXtreamEndpoint(panel.serverUrl(), "user", "p&ss"), 5s); };

    auto ok = probe();
    EXPECT_EQ(ok.outcome, XtreamProbeOutcome::ok);
    EXPECT_EQ(ok.status, "Active");
    EXPECT_EQ(ok.expiry, DateTime::parseIso(u"2025-12-31T23:59:59Z"));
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
        {HttpReply::text("{\"user_info\":{\"auth\":1,\"status\":\"Actif \xe9t\xe9\"}}", "text/plain"), XtreamProbeOutcome::ok},
        {hang, XtreamProbeOutcome::unreachable},
    };
    for (const auto &c : cases) {
        panel.serve("", c.reply);
        EXPECT_EQ(probe().outcome, c.outcome) << c.reply.body.constData();
    }
    EXPECT_EQ(probe().outcome, XtreamProbeOutcome::unreachable);  // the hang, cut at the per-candidate limit
    panel.serve("", HttpReply::text("{\"user_info\":{\"auth\":1,\"status\":\"Actif \xe9t\xe9\"}}", "text/plain"));
    EXPECT_EQ(probe().status, QString::fromUtf8("Actif été"));  // Latin-1 without a declared charset
}

TEST_F(ProbeTest, RunsWithoutCredentialsSendNothing) {
    FakePanel panel;
    auto r = runTask(prober.probeXtreamEndpoints(panel.serverUrl(), "user", "  "));
    EXPECT_EQ(r, ResolvedEndpoint{});
    EXPECT_EQ(panel.server().requestCount(), 0);
    EXPECT_EQ(runTask(prober.probeXtreamEndpoints("", "user", "pass")), ResolvedEndpoint{});
}

TEST_F(ProbeTest, AFullRunReachesAPanelAndTrimsTheLogin) {
    FakePanel panel;
    auto r = runTask(prober.probeXtreamEndpoints(panel.serverUrl() + "/ignored/path", " user ", " pass "), 10s);
    EXPECT_EQ(r.endpoint, panel.serverUrl());
    EXPECT_TRUE(r.reachedPanel);
    EXPECT_EQ(r.status, "Active");

    FakePanel refusing("other", "login");
    auto refused = runTask(prober.probeXtreamEndpoints(refusing.serverUrl(), "user", "pass"), 10s);
    EXPECT_EQ(refused.endpoint, std::nullopt);
    EXPECT_TRUE(refused.reachedPanel);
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
    const QString address = QStringLiteral("127.0.0.1:%1").arg(hanging.server().port());
    auto r = runTask(prober.probeXtreamEndpoints(address, "user", "pass"), 10s);
    EXPECT_EQ(r, ResolvedEndpoint{});
    // Four candidates: two batches at most; the second starts at ~400 ms < 800 ms.
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_GE(hanging.server().requestCount(), 1);
}
