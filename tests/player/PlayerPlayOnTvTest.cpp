// Play on TV from the player, end to end on the fake backend: two devices of one user, each with
// its own client and device id. The desktop plays an episode and sends what it plays with the
// player's own control; the other device claims the command, opens the same item at the same
// place in a player page of its own and reports "started"; the desktop then sees the toast and
// leaves its player.
#include "app/collections/remoteplay/RemotePlayReceiverController.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/player/page/PlayerPage.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/player/FakePlaybackBackend.h"
#include "tests/support/Coro.h"
#include "tests/support/backend/BackendTestClient.h"
#include "tests/support/backend/FakeBackend.h"
#include "tests/player/PlaybackTime.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::FakePlaybackBackend;
using test::runTask;
using test::spinUntil;

// Plays one remote play command through from sender to receiver, with both devices signed in as
// the same user on one FakeBackend. The desktop page turns its current item and position into a
// request, and its control stores that as a command through the desktop's repository. The receiver
// on the tv claims the command and hands it to PlayOnThisDevice, which opens a second page on the
// tv's scripted engine and returns the outcome to be acknowledged. The order matters: the devices
// are set up first, then the receiver listens, and only then does the sender page start and send.
// Each device keeps its own engine, toasts and dialogs, so the test can tell which side did what.
struct Device {
    std::shared_ptr<SupabaseClient> client;
    // Each device gets its own storage, so the two never read the same stored device id.
    std::shared_ptr<DeviceIdProvider> ids = std::make_shared<DeviceIdProvider>(std::make_shared<MemoryProtectedStorage>());
    std::shared_ptr<RemotePlayRepository> repository;
    std::shared_ptr<RemotePlayWatches> watches;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<FakePlaybackBackend> engine = std::make_shared<FakePlaybackBackend>();
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    // Empty until setUpDevice has read it from ids; SetUp needs the tv's value for the row it
    // seeds.
    QString id;
};

// Both pages use this account. Its id travels in the request, and the receiving handler refuses a
// request that carries another one.
IptvAccount account() {
    IptvAccount a;
    a.id = QStringLiteral("acc-1");
    a.credentials = AccountCredentials{"user", "pass", "http://panel.test", AccountSourceType::xtream};
    return a;
}

// The page a device opens for an item: a scripted engine, links by id.
std::shared_ptr<PlayerPage> playerPage(Device &d, std::function<std::unique_ptr<PlayOnTvControl>()> playOnTv,
                                       int64_t resumeAt = 0) {
    PlayerPageDeps deps;
    deps.logger = std::make_shared<AppLogger>();
    deps.router = d.router;
    // The lambda copies the shared pointer, so it holds no reference to the Device.
    auto engine = d.engine;
    // Each session gets a new controller over the device's one engine, which is why the test can
    // read opens and seeks from the Device.
    deps.createSession = [engine]() -> PlayerSession {
        auto c = std::make_shared<PlayerController>(PlayerControllerDeps{.engine = engine, .localize = [](const QString &k) { return k; }});
        return {c, engine, nullptr};
    };
    deps.activeAccount = []() -> QCoro::Task<std::optional<IptvAccount>> { co_return account(); };
    deps.streamLink = [](StreamLinkRequest r) -> QCoro::Task<Result<StreamLink>> {
        StreamLink l;
        l.url = "http://127.0.0.1/series/" + r.streamId + ".mkv";
        co_return Result<StreamLink>::success(l);
    };
    // Answers the same position for whatever item is asked, in the unit of the engine's position
    // events. The tv's page gets the request's start position this way.
    deps.resumePosition = [resumeAt](PlaybackItem, StreamType) -> QCoro::Task<int64_t> { co_return resumeAt; };
    deps.toasts = d.toasts;
    deps.dialogs = d.dialogs;
    deps.playOnTv = std::move(playOnTv);
    deps.localize = [](const QString &k, const QVariantMap &) { return k; };
    return std::make_shared<PlayerPage>(std::move(deps));
}

// Sender and receiver build the same list, so an item's index on one side is its index on the
// other.
PlayerPageParams episodes() {
    PlayerPageParams p;
    p.contentType = StreamType::series;
    p.title = QStringLiteral("Show");
    p.seriesId = QStringLiteral("s-3");
    p.items = {PlaybackItem{.id = "ep-1", .title = "Pilot", .containerExtension = "mkv", .season = 1, .episode = 1}.toVariantMap(),
               PlaybackItem{.id = "ep-2", .title = "Second", .containerExtension = "mkv", .season = 1, .episode = 2}.toVariantMap()};
    return p;
}

// The receiving device: it opens the request's item in a player page of its own and reports
// "started" once the engine opened it.
class PlayOnThisDevice final : public RemotePlayCommandHandler {
public:
    // Keeps a reference, so the Device has to outlive this handler.
    explicit PlayOnThisDevice(Device &device) : m_device(device) {}
    // Returns no value on success and an error code otherwise. The outcome is known only once the
    // engine has an open on record or 5 s have passed.
    QCoro::Task<std::optional<QString>> play(RemotePlayRequest request) override {
        if (request.accountId != account().id) co_return QStringLiteral("account_not_found");
        PlayerPageParams p = episodes();
        const auto at = std::find_if(p.items.begin(), p.items.end(),
                                     [&](const QVariant &item) { return item.toMap()["id"].toString() == request.streamId; });
        if (at == p.items.end()) co_return QStringLiteral("not_found");
        // The distance from the start of the list is the index: "ep-2" is found one past the
        // beginning, so startIndex is 1.
        p.startIndex = int(at - p.items.begin());
        // A request without a start position plays from the beginning.
        const int64_t from = request.startPosition ? request.startPosition->count() : 0;
        // Held in a member so that the page lives on after this coroutine ends, and so that the
        // test and TearDown can reach it.
        page = playerPage(m_device, {}, from);
        page->setParams(p);
        page->onStart();
        const bool opened = spinUntil([&] { return !m_device.engine->opens.empty(); }, 5s);
        co_return opened ? std::nullopt : std::optional(QStringLiteral("open_failed"));
    }
    std::shared_ptr<PlayerPage> page;

private:
    Device &m_device;
};

class PlayerPlayOnTvTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlavorConfig::initialize();
        user = fake.addUser({QStringLiteral("ann@example.com"), QStringLiteral("ann-Secret-771")});
        setUpDevice(desktop);
        setUpDevice(tv);
        // Seeded last, because tv.id exists only after setUpDevice. Only the tv gets a row here,
        // under the same user as the desktop.
        fake.seedRow(QStringLiteral("device_sessions"),
                     Json{{"user_id", toStd(user)}, {"device_id", toStd(tv.id)}, {"last_seen_at", "2026-12-16T09:00:00Z"}, {"os", "android"}});
    }
    // The null checks cover a test that an ASSERT ended early. The final spin gives work still
    // under way 300 ms to finish while the fake and the devices exist.
    void TearDown() override {
        if (sender) sender->onDispose();
        if (handler && handler->page) handler->page->onDispose();
        if (receiver) receiver->close();
        test::spin(300ms);
    }
    void setUpDevice(Device &d) {
        d.client = clientOf(fake);
        ASSERT_TRUE(runTask(d.client->signInWithPassword("ann@example.com", "ann-Secret-771")).isSuccess());
        auto client = d.client;
        // The data source gets the same id provider that d.id is read from below, so the seeded
        // row and the commands speak of the same device.
        d.repository = std::make_shared<RemotePlayRepository>(std::make_shared<RemotePlayDataSource>([client] { return client; }, d.ids), logger);
        d.watches = std::make_shared<RemotePlayWatches>(d.repository);
        d.id = runTask(d.ids->getDeviceId()).value();
        d.router = std::make_shared<AppRouter>(logger);
        d.router->buildRouteTable();
    }
    // Called by the desktop's page through the function it was given. The control shares the
    // desktop's toasts and dialogs, which is where the test looks for the "started" toast.
    std::unique_ptr<PlayOnTvControl> desktopControl() {
        RemotePlaySenderController::Deps deps{std::make_shared<ListPlaybackTargets>(desktop.repository, logger),
                                              std::make_shared<SendRemotePlay>(desktop.repository, logger), desktop.watches, nullptr};
        auto s = std::make_shared<RemotePlaySenderController>(deps, RemotePlaySenderController::Timings{5s, 200ms, 45s});
        return std::make_unique<PlayOnTvControl>(s, desktop.dialogs, desktop.toasts);
    }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    test::FakeBackend fake;
    QString user;
    // Declared before the pages, the handler and the receiver, and so destroyed after them; the
    // handler refers to tv.
    Device desktop, tv;
    std::shared_ptr<PlayerPage> sender;
    std::shared_ptr<PlayOnThisDevice> handler;
    std::unique_ptr<RemotePlayReceiverController> receiver;
};

TEST_F(PlayerPlayOnTvTest, TheTvPlaysWhatThePlayerSendsAndThePlayerLeaves) {
    handler = std::make_shared<PlayOnThisDevice>(tv);
    receiver = std::make_unique<RemotePlayReceiverController>(RemotePlayReceiverController::Deps{
        tv.watches, std::make_shared<ClaimRemotePlay>(tv.repository, logger), std::make_shared<AckRemotePlay>(tv.repository, logger),
        handler});
    receiver->listen();

    sender = playerPage(desktop, [this] { return desktopControl(); });
    PlayerPageParams p = episodes();
    // Starts at the second episode, so that index 1 on the tv cannot come from a default of 0.
    p.startIndex = 1;
    sender->setParams(p);
    sender->onStart();
    ASSERT_TRUE(spinUntil([&] { return !desktop.engine->opens.empty(); }));
    desktop.engine->events().duration.publish(45 * 60 * kSec);
    desktop.engine->events().playing.publish(true);
    desktop.engine->events().buffering.publish(false);
    // 300 s into an episode of 2700 s. This is the position the tv must seek to at the end of the
    // test.
    desktop.engine->events().position.publish(300 * kSec);
    ASSERT_TRUE(spinUntil([&] { return sender->playOnTv() && sender->playOnTv()->available(); }));
    test::spin(300ms);  // the TV's stream is live before the command arrives

    // What the button does: the player's request, sent with the page's control.
    const QVariant request = sender->remotePlayRequest();
    ASSERT_TRUE(request.isValid());
    sender->playOnTv()->send(request.toMap());
    ASSERT_TRUE(spinUntil([&] { return sender->playOnTv()->busy(); }));
    EXPECT_TRUE(sender->playerController()->state().controlsVisible);  // pinned while it waits

    // The limit is longer than the 5 s the handler may itself wait for the engine.
    ASSERT_TRUE(spinUntil([&] { return sender->isLeaving(); }, 10s));
    EXPECT_EQ(desktop.toasts->current()["message"].toMap()["key"].toString(), "remote_play_started");
    EXPECT_EQ(sender->playOnTv()->sender()->state().phase, RemotePlayPhase::idle);

    // The TV opened the second episode at the desktop's place.
    ASSERT_TRUE(handler->page);
    EXPECT_EQ(handler->page->currentIndex(), 1);
    // Exactly one open shows that the tv went straight to the second episode without opening the
    // first on the way.
    ASSERT_EQ(tv.engine->opens.size(), 1u);
    EXPECT_EQ(tv.engine->opens.front().url, "http://127.0.0.1/series/ep-2.mkv");
    // The handler reports success as soon as the engine has opened the item, and the seek to the
    // start position may follow later, hence a wait of its own.
    ASSERT_TRUE(spinUntil([&] { return !tv.engine->seeks.empty(); }));
    EXPECT_EQ(tv.engine->seeks.front(), 300 * kSec);
    EXPECT_EQ(jsonString(fake.rows("remote_play_commands").front(), "status"), "started");
}

}  // namespace
}  // namespace brevlin
