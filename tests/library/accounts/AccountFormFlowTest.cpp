#include "app/library/accounts/AccountFormController.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "tests/library/accounts/AccountsFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/stalker/FakePortal.h"
#include "tests/support/xtream/FakePanel.h"
#include "tests/support/xtream/QtPrinters.h"

namespace brevlin {
namespace {

using test::runTask;
using test::HttpReply;
using test::HttpRequestSeen;
using test::LocalHttpServer;

QByteArray lineInfo(const char *status, qint64 expiry) {
    return QStringLiteral(R"({"user_info":{"auth":1,"status":"%1","exp_date":"%2","max_connections":"2","active_cons":"0"},
                            "server_info":{"url":"panel","port":"80"}})")
        .arg(QString::fromLatin1(status))
        .arg(expiry)
        .toUtf8();
}

// The form controller over the real source checks against the fake panel, the fake portal and a
// local playlist server, saving into a guest store.
class AccountFormFlowTest : public test::AccountsFixture {
public:
    void SetUp() override {
        AccountsFixture::SetUp();
        guest->active = true;
        panel.serveJson("", lineInfo("Active", DateTime::nowUtc().addDays(30).microsSinceEpoch() / 1'000'000));
        playlists.setHandler([](const HttpRequestSeen &r) {
            if (r.url.path() == "/two.m3u")
                return HttpReply::text("#EXTM3U\n#EXTINF:-1,One\nhttp://s.example/1.ts\n#EXTINF:-1,Two\nhttp://s.example/2.ts\n",
                                       "audio/x-mpegurl");
            if (r.url.path() == "/empty.m3u") return HttpReply::text("#EXTM3U\n", "audio/x-mpegurl");
            return HttpReply::text("missing", "text/plain", 404);
        });
    }
    std::unique_ptr<AccountFormController> makeForm() {
        auto http = std::make_shared<HttpClient>();
        SourceClientChecks::Clients clients{std::make_shared<EndpointProber>(systemClock(), ProbeLimits{std::chrono::seconds(3), std::chrono::seconds(6)}),
                                            std::make_shared<StalkerPortalClient>(http),
                                            std::make_shared<XtreamClientRegistry>(),
                                            std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(http)),
                                            {}};
        auto checks = std::make_shared<SourceClientChecks>(clients, logger);
        AccountFormServices s;
        s.loadAccounts = std::make_shared<LoadAccounts>(repo, logger);
        s.addAccount = std::make_shared<AddAccount>(repo, logger);
        s.removeAccount = std::make_shared<RemoveAccount>(repo, logger);
        s.markAccountUsed = std::make_shared<MarkAccountUsed>(repo, logger);
        s.editAccount = std::make_shared<EditAccount>(repo, logger);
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
    std::vector<QString> cleared;
    std::vector<std::pair<QString, Json>> events;
    std::vector<QString> kinds;
};

TEST_F(AccountFormFlowTest, SavingChecksTheSourceFirstAndReportsEachCause) {
    using T = AccountSourceType;
    struct Case {
        const char *name;
        std::function<AccountFormInput(AccountFormFlowTest &)> input;
        std::function<void(AccountFormFlowTest &)> arrange;
        QString key;
        QString savedUrl;  // empty: nothing saved
    };
    const auto xtream = [](const char *pass) {
        return [pass](AccountFormFlowTest &f) { return AccountFormInput{"Panel", "user", pass, f.panel.serverUrl(), T::xtream}; };
    };
    const auto list = [](const char *path) {
        return [path](AccountFormFlowTest &f) {
            return AccountFormInput{std::nullopt, "", "", f.playlists.url(QString::fromLatin1(path)).toString(), T::m3u};
        };
    };
    const std::vector<Case> cases = {
        {"panel accepts", xtream("pass"), {}, "message_account_save_success", "127.0.0.1"},
        {"login refused", xtream("nope"), [](AccountFormFlowTest &f) { f.panel.serveJson("", R"({"user_info":{"auth":0}})"); },
         "error_endpoint_auth_failed", ""},
        {"expired line", xtream("pass"), [](AccountFormFlowTest &f) { f.panel.serveJson("", lineInfo("Expired", 0)); },
         "error_endpoint_inactive", ""},
        {"nobody answers", [](AccountFormFlowTest &) { return AccountFormInput{{}, "u", "p", "http://127.0.0.1:9", T::xtream}; }, {},
         "error_endpoint_unreachable", ""},
        {"playlist with channels", list("/two.m3u"), {}, "message_account_save_success_channels", "two.m3u"},
        {"empty playlist", list("/empty.m3u"), {}, "error_m3u_empty", ""},
        {"missing playlist", list("/gone.m3u"), {}, "error_m3u_unreachable", ""},
        {"portal", [](AccountFormFlowTest &f) { return AccountFormInput{{}, "00:1a:79:ab:cd:ef", "", f.portal.portalUrl(), T::stalker}; },
         {}, "message_account_save_success", "stalker_portal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        guest->accounts.clear();
        events.clear();
        panel.serveJson("", lineInfo("Active", DateTime::nowUtc().addDays(30).microsSinceEpoch() / 1'000'000));
        if (c.arrange) c.arrange(*this);
        auto form = makeForm();
        runTask(form->loadAccountList());
        runTask(form->save(c.input(*this)), std::chrono::seconds(60));
        EXPECT_EQ(form->state().messageKey, c.key);
        if (c.savedUrl.isEmpty()) {
            EXPECT_EQ(form->state().kind, AccountFormState::Kind::failed);
            EXPECT_TRUE(guest->accounts.empty()) << "nothing reaches the store";
            continue;
        }
        EXPECT_EQ(form->state().kind, AccountFormState::Kind::saved);
        ASSERT_EQ(form->state().accounts.size(), 1u);
        EXPECT_TRUE(form->state().accounts[0].credentials.serverUrl.contains(c.savedUrl));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "iptv_account_add");
    }
}

TEST_F(AccountFormFlowTest, PlaylistSaveCountsItsChannelsAndTwoQuickSavesKeepBoth) {
    auto form = makeForm();
    runTask(form->loadAccountList());
    const AccountFormInput input{std::nullopt, "", "", playlists.url("/two.m3u").toString(), AccountSourceType::m3u};
    runTask(form->save(input));
    EXPECT_EQ(form->state().messageArgs.value("count").toString(), "2");
    runTask(form->save(input));
    ASSERT_EQ(guest->accounts.size(), 2u) << "the second save does not replace the first";
    EXPECT_NE(guest->accounts[0].id, guest->accounts[1].id);
}

TEST_F(AccountFormFlowTest, SelectingStampsTheLastUseOrStaysOnFailure) {
    auto form = makeForm();
    runTask(form->loadAccountList());
    runTask(form->save({"Panel", "user", "pass", panel.serverUrl(), AccountSourceType::xtream}));
    ASSERT_EQ(form->state().kind, AccountFormState::Kind::saved);
    const IptvAccount account = form->state().accounts.at(0);

    EXPECT_TRUE(runTask(form->selectAccount(account)));
    EXPECT_TRUE(guest->accounts[0].lastUsedAt.has_value());
    EXPECT_EQ(kinds, std::vector<QString>{"xtream"});

    struct Case {
        const char *name;
        std::function<void(AccountFormFlowTest &)> arrange;
        QString key;
    };
    const std::vector<Case> cases = {
        {"server does not answer", [](AccountFormFlowTest &f) { f.panel.serve("", HttpReply::text("down", "text/plain", 500)); },
         "message_account_content_failed"},
        {"last use not stamped",
         [](AccountFormFlowTest &f) {
             f.panel.serveJson("", lineInfo("Active", 0));
             f.guest->accounts.clear();
         }, "message_account_select_failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        events.clear();
        EXPECT_FALSE(runTask(form->selectAccount(account)));
        EXPECT_EQ(form->state().kind, AccountFormState::Kind::failed);
        EXPECT_EQ(form->state().messageKey, c.key);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(AccountFormFlowTest, EditingClearsTheOldAndNewCachesAndSelectionClearsOnceMore) {
    auto form = makeForm();
    runTask(form->loadAccountList());
    runTask(form->save({"Panel", "user", "pass", panel.serverUrl(), AccountSourceType::xtream}));
    const IptvAccount account = form->state().accounts.at(0);
    form->emitState(AccountFormState::ready(form->state().accounts, false, account));
    runTask(form->update(account.id, {"Renamed", "user", "pass", panel.serverUrl(), AccountSourceType::xtream}));
    ASSERT_EQ(form->state().kind, AccountFormState::Kind::saved) << form->state().messageKey.toStdString();
    EXPECT_EQ(form->state().accounts.at(0).name, "Renamed");
    EXPECT_EQ(cleared, std::vector<QString>{account.credentials.accountKey()}) << "same key: cleared once";
    EXPECT_TRUE(form->editedIds().count(account.id));
    runTask(form->selectAccount(form->state().accounts.at(0)));
    EXPECT_EQ(cleared.size(), 2u);
    EXPECT_FALSE(form->editedIds().count(account.id));
}

}  // namespace
}  // namespace brevlin
