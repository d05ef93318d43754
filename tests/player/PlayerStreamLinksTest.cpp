// The player page over the links the program gives it: the catalogue's GetStreamSource over the
// real source clients, a fake panel, a fake portal and a playlist on 127.0.0.1. Whatever the
// account's kind, the page opens what the catalogue resolved; a link that cannot be made shows
// the player's own error text while the catalogue's reason goes to the log.
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/player/page/PlayerPage.h"
#include "app/player/page/PlayerRegistrations.h"
#include "app/sources/m3u/ChannelIds.h"
#include "app/sources/stalker/PortalAddress.h"
#include "tests/library/catalog/RepositoryFixture.h"
#include "tests/player/FakePlaybackBackend.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::FakePlaybackBackend;
using test::spinUntil;

// One row of the table in the test. An empty url picks the failing branch, where only logged is
// compared; otherwise url and portalAgent are compared with the engine's first open.
struct LinkCase {
    const char *name;
    AccountSourceType source;
    StreamType contentType;
    QString itemId;
    QString url;  // empty: the page fails
    bool portalAgent;  // sent with the portal's MAG200 agent, not the player's own
    QString logged = {};
};

// Router, registry and engine last for the whole test, while each open() puts a new page over
// them. That makes the engine's record of opens common to all rows.
class PlayerStreamLinksTest : public test::RepositoryFixture {
protected:
    void SetUp() override {
        RepositoryFixture::SetUp();
        FlavorConfig::initialize();
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        // The factory reads the repository through this when it runs, not at registration, so it
        // must not run after the fixture is gone.
        registry.registerLazy<GetStreamSource>([this] { return std::make_shared<GetStreamSource>(program.repository, logger); });
        portal.genres = Json::array({{{"id", "1"}, {"title", "News"}}});
        portal.channels = Json::array({{{"id", "5"}, {"name", "One"}, {"cmd", "ffrt http://localhost/ch/5"}, {"tv_genre_id", "1"}}});
        portal.movies = Json::array({{{"id", "8"}, {"name", "Film"}, {"cmd", "ffmpeg http://localhost/vod/8.mkv"}, {"category_id", "1"}}});
    }
    void TearDown() override {
        // Still set only when an ASSERT left the test body early and skipped the loop's own
        // dispose.
        if (page) page->onDispose();
        test::spin(50ms);
        RepositoryFixture::TearDown();
    }

    AccountCredentials accountOf(AccountSourceType source) const {
        switch (source) {
        case AccountSourceType::m3u: return playlistAccount();
        case AccountSourceType::stalker: return portalAccount();
        // Leaves the switch for the return below, which also gives a result for a value outside
        // the enum.
        case AccountSourceType::xtream: break;
        }
        return panelAccount();
    }

    // Returns before the outcome is known, so the caller has to spin until the engine or the page
    // shows one. It overwrites page, so the previous one must be disposed first.
    void open(AccountSourceType source, StreamType type, const QString &itemId) {
        PlayerPageDeps d;
        d.logger = logger;
        d.router = router;
        auto e = engine;
        d.createSession = [e]() -> PlayerSession {
            auto c = std::make_shared<PlayerController>(PlayerControllerDeps{.engine = e, .localize = [](const QString &k) { return k; }});
            return {c, e, nullptr};
        };
        IptvAccount account;
        account.id = QStringLiteral("acc");
        account.credentials = accountOf(source);
        // The coroutine reads account from the lambda's capture, so the stored function must
        // outlive the task it returns.
        d.activeAccount = [account]() -> QCoro::Task<std::optional<IptvAccount>> { co_return account; };
        d.streamLink = playerStreamLinks(registry);
        // Handing back the key lets the test compare error texts without loading translations.
        d.localize = [](const QString &k, const QVariantMap &) { return k; };
        page = std::make_shared<PlayerPage>(std::move(d));
        PlayerPageParams p;
        p.contentType = type;
        p.title = QStringLiteral("Item");
        p.items = {PlaybackItem{.id = itemId, .title = "Item", .containerExtension = type == StreamType::live ? "" : "mkv"}.toVariantMap()};
        page->setParams(std::move(p));
        page->onStart();
    }

    ServiceLocator registry;
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<FakePlaybackBackend> engine = std::make_shared<FakePlaybackBackend>();
    std::shared_ptr<PlayerPage> page;
};

TEST_F(PlayerStreamLinksTest, EveryKindOfAccountPlaysThroughTheCatalogue) {
    // The id is computed from the entry's own values, so the row asks for the id the playlist code
    // derives.
    const QString one = QString::number(playlistChannelId("One", "http://stream.test/1.ts", QStringLiteral("one")));
    const LinkCase cases[] = {
        {"a playlist channel plays its own address", AccountSourceType::m3u, StreamType::live, one, "http://stream.test/1.ts", false},
        {"a portal channel is created by the portal", AccountSourceType::stalker, StreamType::live, "5", "http://stream.example/ch/5", true},
        {"a portal movie is created as vod", AccountSourceType::stalker, StreamType::movie, "8", "http://stream.example/vod/8.mkv", true},
        {"a panel channel comes from the templates", AccountSourceType::xtream, StreamType::live, "123",
         panel.serverUrl() + "/user/pass/123", false},
        {"a channel missing from the playlist", AccountSourceType::m3u, StreamType::live, "404", "", false,
         "No playlist URL for channel \"404\""},
        {"a portal item it has no command for", AccountSourceType::stalker, StreamType::live, "77", "", false,
         "Portal create_link failed for \"77\""},
        {"an episode from a portal", AccountSourceType::stalker, StreamType::series, "9", "", false, "Portal cannot stream \"series\""},
        {"a panel id that is no number", AccountSourceType::xtream, StreamType::movie, "abc", "", false,
         "Invalid stream id \"abc\" for movie"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the second row would find the first row's open, end its wait at once and
        // compare the wrong address.
        engine->opens.clear();
        lines.clear();
        open(c.source, c.contentType, c.itemId);
        // Either outcome ends the wait, so a row that goes the wrong way fails at the checks below
        // and not after 15 s.
        ASSERT_TRUE(spinUntil([&] { return !engine->opens.empty() || !page->errorMessage().isEmpty(); }, 15s));
        if (c.url.isEmpty()) {
            EXPECT_TRUE(engine->opens.empty());
            EXPECT_EQ(page->errorMessage(), "player_error_source_unavailable");
            // All four failing rows show the same text on the page; only this line tells their
            // reasons apart, and it must be logged exactly once.
            EXPECT_EQ(logged("Use case failed: " + c.logged), 1);
        } else {
            // Has to stop the test here, since front() on an empty list is undefined.
            ASSERT_FALSE(engine->opens.empty()) << page->errorMessage().toStdString();
            EXPECT_EQ(engine->opens.front().url, c.url);
            QString agent;
            for (const auto &[k, v] : engine->opens.front().headers)
                if (k == "User-Agent") agent = v;
            // Checked both ways: a playlist or panel row fails if it carries the portal's agent.
            // With no such header, agent stays empty.
            EXPECT_EQ(agent == magUserAgentHeaders().value("User-Agent"), c.portalAgent) << agent.toStdString();
        }
        page->onDispose();
        page.reset();
        // Gives work left over from the disposed page time to run before the next row clears the
        // records.
        test::spin(20ms);
    }
}

}  // namespace
}  // namespace brevlin
