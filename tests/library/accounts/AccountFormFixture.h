/*
 * Wires the account form controller to real use cases and checks, with stand-alone fake servers at
 * the far end. SetUp runs the base fixture first, then gives the panel a running line and the
 * playlist server its paths; after that a test calls makeForm and drives the result. Forms built
 * in one test share the fixture's store, and their callbacks append to the fixture's vectors, so
 * records add up across forms until a test clears them.
 */
#pragma once
// The form controller over the real source checks against the fake panel, the fake portal and a
// local playlist server, saving into a guest store.
#include "app/library/accounts/AccountFormController.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "tests/library/accounts/AccountsFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/stalker/FakePortal.h"
#include "tests/support/xtream/FakePanel.h"

namespace brevlin::test {

// The panel's account answer for a line with this status and expiry (seconds since the epoch).
inline QByteArray lineInfo(const char *status, qint64 expiry) {
    // The expiry sits in quotes and so travels as a JSON string: lineInfo("Expired", 0) yields
    // "exp_date":"0". A status must not hold a marker such as %2, since the second arg call would
    // fill it in too.
    return QStringLiteral(R"({"user_info":{"auth":1,"status":"%1","exp_date":"%2","max_connections":"2","active_cons":"0"},
                            "server_info":{"url":"panel","port":"80"}})")
        .arg(QString::fromLatin1(status))
        .arg(expiry)
        .toUtf8();
}

class AccountFormFixture : public AccountsFixture {
public:
    void SetUp() override {
        AccountsFixture::SetUp();
        guest->active = true;
        // The division turns microseconds into the seconds that lineInfo takes.
        panel.serveJson("", lineInfo("Active", DateTime::nowUtc().addDays(30).microsSinceEpoch() / 1'000'000));
        // Only the path is compared, so /two.m3u?copy returns the same two channels as /two.m3u
        // under a different address. Unlisted paths get a 404.
        playlists.setHandler([](const HttpRequestSeen &r) {
            if (r.url.path() == "/two.m3u")
                return HttpReply::text("#EXTM3U\n#EXTINF:-1,One\nhttp://s.example/1.ts\n#EXTINF:-1,Two\nhttp://s.example/2.ts\n",
                                       "audio/x-mpegurl");
            if (r.url.path() == "/one.m3u")
                return HttpReply::text("#EXTM3U\n#EXTINF:-1,One\nhttp://s.example/1.ts\n", "audio/x-mpegurl");
            // A playlist header without entries, which keeps an empty list distinct from a missing
            // one.
            if (r.url.path() == "/empty.m3u") return HttpReply::text("#EXTM3U\n", "audio/x-mpegurl");
            return HttpReply::text("missing", "text/plain", 404);
        });
    }
    std::shared_ptr<SourceClientChecks> makeChecks() {
        auto http = std::make_shared<HttpClient>();
        SourceClientChecks::Clients clients{std::make_shared<EndpointProber>(systemClock(), ProbeLimits{std::chrono::seconds(3), std::chrono::seconds(6)}),
                                            std::make_shared<StalkerPortalClient>(http),
                                            std::make_shared<XtreamClientRegistry>(),
                                            std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(http)),
                                            {}};
        return std::make_shared<SourceClientChecks>(clients, logger);
    }
    // The callbacks capture this fixture, so a form must not outlive it.
    std::unique_ptr<AccountFormController> makeForm() {
        auto checks = makeChecks();
        AccountFormServices s;
        s.loadAccounts = std::make_shared<LoadAccounts>(repo, logger);
        s.addAccount = std::make_shared<AddAccount>(repo, logger);
        s.removeAccount = std::make_shared<RemoveAccount>(repo, logger);
        s.markAccountUsed = std::make_shared<MarkAccountUsed>(repo, logger);
        s.editAccount = std::make_shared<EditAccount>(repo, logger);
        // The co_return makes the lambda a coroutine, as the Task return type requires; it records
        // the key and ends without suspending.
        s.clearAccountCache = [this](AccountCredentials c) -> QCoro::Task<void> {
            cleared.push_back(c.accountKey());
            co_return;
        };
        s.getServerInfo = std::make_shared<GetServerInfo>(checks, logger);
        s.resolveSourceEndpoint = std::make_shared<ResolveSourceEndpoint>(checks, logger);
        s.logger = logger;
        s.analytics = [this](QString name, Json params) { events.emplace_back(name, params); };
        s.recordSourceKind = [this](QString kind) { kinds.push_back(kind); };
        return std::make_unique<AccountFormController>(s);
    }

    test::FakePanel panel;
    test::FakePortal portal;
    LocalHttpServer playlists;
    // Filled by the callbacks in call order.
    std::vector<QString> cleared;
    std::vector<std::pair<QString, Json>> events;
    std::vector<QString> kinds;
};

}  // namespace brevlin::test
