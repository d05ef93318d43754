// Play-on-TV end to end on the fake backend: a desktop and a TV of one user, each with its own
// client and device id, exchanging commands through the procedures and realtime rows.
#include "app/collections/remoteplay/PlayOnTvControl.h"
#include "app/collections/remoteplay/RemotePlayReceiverController.h"
#include "tests/support/RemoteFlags.h"
#include "app/collections/remoteplay/RemotePlaySenderController.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/support/Coro.h"
#include "tests/support/backend/BackendTestClient.h"
#include "tests/support/backend/FakeBackend.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::spinUntil;

// Keeps each logged event as "name:result" in the order of arrival, so a test can compare the
// whole sequence at once. The other sink calls are accepted and leave no trace.
class RecordingSink : public AnalyticsSink {
public:
    QCoro::Task<void> setUserProperty(QString, QString) override { co_return; }
    QCoro::Task<void> setCurrentScreen(QString) override { co_return; }
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<void> setCollectionEnabled(bool) override { co_return; }
    QCoro::Task<void> logEvent(QString name, Json parameters) override {
        // An event without a result parameter is still recorded, with nothing after the colon.
        events.push_back(name + ":" + fromStd(parameters.value("result", std::string())));
        co_return;
    }
    QStringList events;
};

// Stands for the player on the TV. It notes each request and answers with reason: none means
// playback started, a text is sent back as the cause of the failure. reason is read when play
// runs, so it has to be set before the command is sent.
class ScriptedHandler : public RemotePlayCommandHandler {
public:
    QCoro::Task<std::optional<QString>> play(RemotePlayRequest request) override {
        played.push_back(request);
        co_return reason;
    }
    std::optional<QString> reason;
    std::vector<RemotePlayRequest> played;
};

struct Device {
    std::shared_ptr<SupabaseClient> client;
    // Each device gets its own storage and so its own id, although both belong to one user. Copies
    // of a Device share these objects.
    std::shared_ptr<DeviceIdProvider> ids = std::make_shared<DeviceIdProvider>(std::make_shared<MemoryProtectedStorage>());
    std::shared_ptr<RemotePlayRepository> repository;
    std::shared_ptr<RemotePlayWatches> watches;
    QString id;
};

// The desktop's objects send and the TV's receive; the two meet only in the fake backend. Only the
// TV has a device_sessions row, so a sender finds one target unless a test adds another. No
// receiver runs until a test asks for one.
class RemotePlayExchange : public ::testing::Test {
protected:
    // Row reads a realtime event started are still on the wire when a case ends; they finish
    // while the fake backend still answers.
    void TearDown() override { test::spin(300ms); }
    void SetUp() override {
        // The user must exist before device(true) signs in with the same address and password.
        user = fake.addUser({QStringLiteral("ann@example.com"), QStringLiteral("ann-Secret-771")});
        desktop = device(true);
        tv = device(true);
        // Needs tv.id, so it follows the creation of the TV. This row is what makes the TV a
        // target for the desktop.
        fake.seedRow(QStringLiteral("device_sessions"),
                     Json{{"user_id", toStd(user)}, {"device_id", toStd(tv.id)}, {"last_seen_at", "2026-12-16T09:00:00Z"}, {"os", "android"}});
    }

    // With signIn false the result is a guest: the same objects, but a client without a session.
    Device device(bool signIn) {
        Device d;
        d.client = clientOf(fake);
        if (signIn) {
            // Not ASSERT, because gtest's fatal checks need a function that returns void and this
            // one returns a Device.
            EXPECT_TRUE(runTask(d.client->signInWithPassword("ann@example.com", "ann-Secret-771")).isSuccess());
        }
        // Copied so that the lambda below shares ownership of the client; a reference to the local
        // d would dangle once this function returns.
        auto client = d.client;
        auto source = std::make_shared<RemotePlayDataSource>([client] { return client; }, d.ids);
        d.repository = std::make_shared<RemotePlayRepository>(source, logger);
        d.watches = std::make_shared<RemotePlayWatches>(d.repository);
        d.id = runTask(d.ids->getDeviceId()).value();
        return d;
    }

    // Returns only after the target list has the expected size, so that callers may take
    // targets.front() at once. wait is how long a sent command may go unanswered. All senders of a
    // test log into the same sink.
    std::unique_ptr<RemotePlaySenderController> sender(std::chrono::milliseconds wait = 5s, int targets = 1) {
        RemotePlaySenderController::Deps deps{std::make_shared<ListPlaybackTargets>(desktop.repository, logger),
                                              std::make_shared<SendRemotePlay>(desktop.repository, logger), desktop.watches,
                                              std::make_shared<AnalyticsService>(std::vector<std::shared_ptr<AnalyticsSink>>{sink}, true)};
        auto s = std::make_unique<RemotePlaySenderController>(deps, RemotePlaySenderController::Timings{wait, 200ms, 45s});
        s->start();
        EXPECT_TRUE(spinUntil([&] { return s->targetCount() == targets; }));
        return s;
    }

    // Listens for as long as the returned pointer lives. A test that does not call this has a TV
    // that never answers.
    std::unique_ptr<RemotePlayReceiverController> receiver() {
        auto r = std::make_unique<RemotePlayReceiverController>(RemotePlayReceiverController::Deps{
            tv.watches, std::make_shared<ClaimRemotePlay>(tv.repository, logger), std::make_shared<AckRemotePlay>(tv.repository, logger), handler});
        r->listen();
        return r;
    }

    // Sets series, season and episode as well, so comparing the played request with a fresh
    // episode() shows that these fields survive the trip through the backend.
    static RemotePlayRequest episode() {
        RemotePlayRequest r;
        r.kind = RemotePlayContentType::series;
        r.accountId = QStringLiteral("acc-1");
        r.streamId = QStringLiteral("ep-9");
        r.seriesId = QStringLiteral("s-3");
        r.seasonNumber = 1;
        r.episodeNumber = 2;
        return r;
    }

    // Waits for one of the two final phases. A superseded command goes back to idle, which does
    // not count here, so such a case has to wait on the send task instead.
    bool settled(const RemotePlaySenderController &s) {
        return spinUntil([&] { return s.state().phase == RemotePlayPhase::started || s.state().phase == RemotePlayPhase::failed; });
    }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    // Declared before the devices and therefore destroyed after them, so their clients never
    // outlive the backend they talk to.
    test::FakeBackend fake;
    QString user;
    Device desktop, tv;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<ScriptedHandler> handler = std::make_shared<ScriptedHandler>();
};

TEST_F(RemotePlayExchange, TheTvPlaysWhatTheDesktopSends) {
    auto s = sender();
    EXPECT_EQ(s->state().targets.front().deviceId, tv.id);
    auto r = receiver();
    test::spin(300ms);  // the TV's stream is live before the command arrives
    runTask(s->send(episode(), s->state().targets.front()));
    ASSERT_TRUE(settled(*s));
    // settled() is also true for a failed command, so the phase is checked on its own.
    EXPECT_EQ(s->state().phase, RemotePlayPhase::started);
    ASSERT_EQ(handler->played.size(), 1u);
    EXPECT_EQ(handler->played.front(), episode());
    EXPECT_EQ(jsonString(fake.rows("remote_play_commands").front(), "source_device_id"), desktop.id);
    // The full list, so a doubled or missing event fails as well.
    EXPECT_EQ(sink->events, (QStringList{"remote_play_send:sent", "remote_play_result:started"}));
}

TEST_F(RemotePlayExchange, TheTvsAnswerBecomesTheFailureKind) {
    struct Case {
        std::optional<QString> reason;
        // Two reasons have a kind of their own; "codec" stands for one without a mapping and ends
        // as generic.
        RemotePlayFailureKind kind;
    } cases[] = {{QStringLiteral("account_not_found"), RemotePlayFailureKind::notFound},
                 {QStringLiteral("limit_reached"), RemotePlayFailureKind::limitReached},
                 {QStringLiteral("codec"), RemotePlayFailureKind::generic}};
    // One receiver serves all the cases, while each case makes a new sender and drops it at the
    // end of its round.
    auto r = receiver();
    for (const auto &c : cases) {
        handler->reason = c.reason;
        auto s = sender();
        test::spin(200ms);
        runTask(s->send(episode(), s->state().targets.front()));
        ASSERT_TRUE(settled(*s));
        EXPECT_EQ(s->state().phase, RemotePlayPhase::failed);
        EXPECT_EQ(s->state().failure, c.kind) << c.reason->toStdString();
        s->resetIfSettled();
        EXPECT_EQ(s->state().phase, RemotePlayPhase::idle);
    }
}

TEST_F(RemotePlayExchange, ASilentTvIsNoResponseAndASupersededCommandGoesBackToIdle) {
    // No receiver is made, so nobody claims the command; the short wait lets the test see the
    // timeout after 400 ms instead of 5 s.
    auto s = sender(400ms);
    runTask(s->send(episode(), s->state().targets.front()));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(s->state().failure, RemotePlayFailureKind::noResponse);
    EXPECT_EQ(sink->events.last(), "remote_play_result:no_response");

    s->resetIfSettled();
    // The first command's events are dropped so that the last check sees those of the second
    // alone.
    sink->events.clear();
    // The task is kept instead of run to its end, because the row has to change while the sender
    // is still waiting.
    auto sending = s->send(episode(), s->state().targets.front());
    ASSERT_TRUE(spinUntil([&] { return s->state().phase == RemotePlayPhase::waiting; }));
    // Must stay well below the 400 ms wait, or the sender would end with no response before the
    // row is changed.
    test::spin(200ms);
    // The first command's row is still in the table, so the second is the last one. The whole row
    // is written back with only its status changed, which keeps its id the one the sender is
    // watching.
    Json row = fake.rows("remote_play_commands").back();
    row["status"] = "superseded";
    fake.writeRow(QStringLiteral("remote_play_commands"), row);
    runTask(std::move(sending));
    EXPECT_EQ(s->state().phase, RemotePlayPhase::idle);
    EXPECT_EQ(s->state().failure, RemotePlayFailureKind::none);
    // Being superseded is neither a success nor a failure, so no remote_play_result event follows.
    EXPECT_EQ(sink->events, QStringList{"remote_play_send:sent"});
}

TEST_F(RemotePlayExchange, RefusedSendsFailAtOnce) {
    // "sent" without an id, or with a number as id, leaves no command to follow and counts as a
    // generic failure. The two refusals keep their own kinds, and their null id is not taken for a
    // malformed answer.
    struct Case {
        Json answer;
        RemotePlayFailureKind kind;
    } cases[] = {{Json{{"status", "sent"}}, RemotePlayFailureKind::generic},  // no command id
                 {Json{{"status", "rate_limited"}, {"id", nullptr}}, RemotePlayFailureKind::rateLimited},
                 {Json{{"status", "no_target"}, {"id", nullptr}}, RemotePlayFailureKind::noTarget},
                 {Json{{"status", "sent"}, {"id", 5}}, RemotePlayFailureKind::generic}};
    auto s = sender();
    for (const auto &c : cases) {
        // Replaces the fake's own procedure, so the sender gets exactly this answer. The lambda
        // holds its own copy of it.
        fake.setRpc(QStringLiteral("send_remote_play"), [answer = c.answer](const test::FakeCall &) { return test::FakeReply::ok(answer); });
        sink->events.clear();
        runTask(s->send(episode(), s->state().targets.front()));
        // Checked without settled(): a refused send must have failed by the time the task ends,
        // not after the 5 s wait.
        EXPECT_EQ(s->state().phase, RemotePlayPhase::failed);
        EXPECT_EQ(s->state().failure, c.kind) << c.answer.dump();
        EXPECT_EQ(sink->events.last(), "remote_play_result:send");
        // The sender is reused, so it returns to idle before the next case.
        s->resetIfSettled();
    }
}

TEST_F(RemotePlayExchange, WithoutASessionEverythingAsksToSignIn) {
    Device guest = device(false);
    auto targets = runTask(guest.repository->listTargets());
    ASSERT_FALSE(targets.isSuccess());
    EXPECT_EQ(targets.failure().message, "You need to sign in");
    std::vector<QString> failures;
    // A success is recorded as "?" because failure() is meant for failed results only; it would
    // then show up in the comparison.
    auto sub = guest.watches->watchPendingCommands([&](const Result<QString> &r) { failures.push_back(r.isSuccess() ? "?" : r.failure().message); });
    test::spin(200ms);
    // Exactly one entry: the missing session is reported once during the 200 ms, not again and
    // again.
    EXPECT_EQ(failures, std::vector<QString>{"You need to sign in"});
    std::vector<QString> missing;
    // The guest has no session here either, yet the message is about the id, so the missing id is
    // found first.
    auto none = guest.watches->watchCommandStatus(std::nullopt, [&](const Result<RemotePlayCommandUpdate> &r) { missing.push_back(r.failure().message); });
    test::spin(50ms);
    EXPECT_EQ(missing, std::vector<QString>{"Command id is required"});
}

TEST_F(RemotePlayExchange, ANewOnlineEventReloadsTheTargets) {
    // The first event after subscribing only records the newest id; a later, newer id reloads.
    fake.writeRow(QStringLiteral("device_online_events"), Json{{"id", "e0"}, {"user_id", toStd(user)}, {"created_at", "2026-12-16T08:00:00Z"}});
    auto s = sender();
    // Gives the sender time to take e0 as its starting point. Were e1 the first event it saw, it
    // would only be recorded and nothing would reload.
    test::spin(300ms);
    // The second TV is stored before e1 is written, so the reload that e1 sets off already finds
    // it.
    fake.seedRow(QStringLiteral("device_sessions"),
                 Json{{"user_id", toStd(user)}, {"device_id", "tv-second"}, {"last_seen_at", "2026-12-16T09:05:00Z"}});
    fake.writeRow(QStringLiteral("device_online_events"), Json{{"id", "e1"}, {"user_id", toStd(user)}, {"created_at", "2026-12-16T09:05:00Z"}});
    EXPECT_TRUE(spinUntil([&] { return s->targetCount() == 2; }, 3s));
}

TEST_F(RemotePlayExchange, WithTwoTvsTheUserChoosesOneAndSeesTheOutcome) {
    // Added before the sender is made, since sender(5s, 2) waits for both targets.
    fake.seedRow(QStringLiteral("device_sessions"),
                 Json{{"user_id", toStd(user)}, {"device_id", "tv-second"}, {"last_seen_at", "2026-12-16T09:05:00Z"}});
    auto dialogs = std::make_shared<DialogPresenter>();
    auto toasts = std::make_shared<ToastHost>();
    // The control takes over the sender, which is reached through control.sender() from here on.
    PlayOnTvControl control(sender(5s, 2), dialogs, toasts);
    auto r = receiver();
    test::spin(300ms);
    bool started = false;
    QObject::connect(&control, &PlayOnTvControl::started, [&] { started = true; });

    control.send(QVariantMap{{"type", "movie"}, {"account_id", "acc-1"}, {"stream_id", "77"}});
    ASSERT_EQ(dialogs->openCount(), 1);
    EXPECT_EQ(dialogs->dialogs().back().toMap()["properties"].toMap()["count"].toInt(), 2);
    const int id = dialogs->dialogs().back().toMap()["id"].toInt();
    // Looked up by id so that the test does not depend on the order of the targets. Only tv has a
    // receiver; a command to tv-second would go unanswered.
    const int tvIndex = control.sender()->state().targets[0].deviceId == tv.id ? 0 : 1;
    // The dialog's result is the index of the chosen target, and closing with it is what sends the
    // command.
    dialogs->close(id, tvIndex);
    ASSERT_TRUE(spinUntil([&] { return started; }));
    EXPECT_EQ(control.sender()->state().phase, RemotePlayPhase::idle);  // told after the sender settled
    EXPECT_EQ(toasts->current()["message"].toMap()["key"].toString(), "remote_play_started");
    EXPECT_EQ(handler->played.front().streamId, "77");

    // Dismissing the chooser sends nothing.
    const auto commands = fake.rows("remote_play_commands").size();
    control.send(QVariantMap{{"type", "movie"}, {"account_id", "acc-1"}, {"stream_id", "78"}});
    dialogs->back();
    test::spin(100ms);
    EXPECT_EQ(fake.rows("remote_play_commands").size(), commands);
}

TEST_F(RemotePlayExchange, WithTheFeatureOffNothingIsOffered) {
    test::RemoteFlags flags(Json{{"remote_play_enabled", false}});
    // No dialog presenter or toast host is given: with the feature off, send() has to stop before
    // it needs either. The loop below turns the feature on but calls only available(), which does
    // without them.
    PlayOnTvControl control(sender(), nullptr, nullptr);
    EXPECT_FALSE(control.available());
    control.send(QVariantMap{{"type", "movie"}, {"account_id", "acc-1"}, {"stream_id", "77"}});
    test::spin(100ms);
    EXPECT_TRUE(fake.rows("remote_play_commands").empty());
    // The flag is read at each decision, not when the control was made.
    for (const bool on : {true, false}) {
        flags.set(Json{{"remote_play_enabled", on}});
        EXPECT_EQ(control.available(), on);
    }
}

}  // namespace
}  // namespace brevlin
