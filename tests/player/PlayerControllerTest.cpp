// The controller over a scripted engine and a fake clock: starting, pausing in the background,
// the resume guard, a live item that is a file, request headers and deletion mid-wait.
#include "tests/player/PlayerControllerFixture.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// The controller is deleted while one of its steps waits; the step's late answer must touch
// nothing (ASan reports any use of the freed controller).
TEST_F(PlayerControllerTest, DeletedWhileWaitingTouchesNothingLater) {
    enum class Wait { heartbeat, trackChoiceLoad, engineOpen, retryDelay };
    const std::pair<Wait, size_t> cases[] = {
        {Wait::heartbeat, 0}, {Wait::trackChoiceLoad, 0}, {Wait::engineOpen, 1}, {Wait::retryDelay, 1}};
    for (const auto &[wait, opens] : cases) {
        SCOPED_TRACE(int(wait));
        auto heartbeat = wait == Wait::heartbeat ? std::make_shared<GatedHeartbeat>() : nullptr;
        make(heartbeat);
        Completion gate = heartbeat ? heartbeat->gate : Completion{};
        if (wait == Wait::trackChoiceLoad) choices->gate = gate;
        if (wait == Wait::engineOpen) engine->openGate = gate;
        start(StreamType::movie, {"http://h/b"}, 20 * 60 * kSec);
        if (wait == Wait::retryDelay) {
            engine->events().errors.publish("http 503 server error");
            settle();
        }
        const size_t seeks = engine->seeks.size();
        controller.reset();
        gate.complete();
        advance(10s);
        engine->events().position.publish(5 * kSec);
        engine->events().errors.publish("http 404 not found");
        settle();
        EXPECT_EQ(engine->opens.size(), opens);
        EXPECT_EQ(engine->seeks.size(), seeks);
        EXPECT_TRUE(progress->saves.empty());
        if (heartbeat) {
            EXPECT_EQ(heartbeat->verdicts, 0);
        }
    }
}

TEST_F(PlayerControllerTest, OnlyAMinimisedOrHiddenWindowPauses) {
    const std::pair<QWindow::Visibility, bool> cases[] = {{QWindow::Windowed, false},   {QWindow::Maximized, false},
                                                          {QWindow::FullScreen, false}, {QWindow::AutomaticVisibility, false},
                                                          {QWindow::Minimized, true},   {QWindow::Hidden, true}};
    for (const auto &[visibility, pauses] : cases) {
        SCOPED_TRACE(int(visibility));
        make();
        start(StreamType::movie);
        started();
        const int before = engine->pauses;
        controller->pauseInBackground(visibility);
        settle();
        EXPECT_EQ(engine->pauses - before, pauses ? 1 : 0);
    }
}

// A playlist's "channel" that is a film: an .mp4 that tells its length seeks and ends; a channel's
// own forms (.ts, or a file without a length) stay live and reconnect at their end, and so does
// an .mp4 that ends at its start (one that cannot be read past its index).
TEST_F(PlayerControllerTest, ALiveItemThatIsAFileOfKnownLengthPlaysAsAFile) {
    struct Case {
        const char *url;
        int64_t duration;
        int64_t position;
        bool file;
    } cases[] = {
        {"http://h/movies/Film%20One.mp4?token=1", 600 * kSec, 5 * kSec, true},
        {"http://h/live/news.ts", 600 * kSec, 5 * kSec, false},
        {"http://h/movies/film.mp4", 0, 5 * kSec, false},
        {"http://h/movies/film.mp4", 600 * kSec, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        make();
        start(StreamType::live, {}, 0, {}, QString::fromUtf8(c.url));
        started();
        engine->events().position.publish(c.position);
        engine->events().duration.publish(c.duration);
        advance(3000ms);
        EXPECT_EQ(controller->state().isLive, !c.file);
        if (c.file) {
            EXPECT_EQ(controller->state().lag, 0) << "a file trails no wall clock";
        }
        controller->seekBy(15 * kSec);
        settle();
        EXPECT_EQ(engine->seeks.empty(), !c.file);
        const size_t opens = engine->opens.size();
        engine->events().completed.publish(true);
        advance(3000ms);
        EXPECT_EQ(engine->opens.size() > opens, !c.file) << "only a channel reconnects at its end";
        EXPECT_FALSE(c.file && controller->state().reconnecting);
        engine->events().playing.publish(false);
        settle();
        for (const auto &[position, id] : progress->saves) EXPECT_EQ(position, 0) << "a live item saves no position";
    }
}

TEST_F(PlayerControllerTest, ResumeGuardReseeksUntilItsDeadlineThenArmsProgress) {
    const int64_t target = 20 * 60 * kSec;
    start(StreamType::movie, {}, target);
    ASSERT_EQ(engine->seeks, std::vector<int64_t>{target});
    started();  // a picture, so the no-video watchdog does not reopen (and re-arm the guard)
    engine->events().duration.publish(90 * 60 * kSec);  // sought again once the duration is known
    settle();
    engine->events().position.publish(0);  // within 0.9 s of the last seek: nothing
    settle();
    EXPECT_EQ(engine->seeks.size(), 2u);
    for (int i = 0; i < 60; ++i) {
        advance(500ms);
        engine->events().position.publish(0);
    }
    settle();
    // At most one seek per 0.9 s over the 30 s window, then the guard gives up.
    EXPECT_GE(engine->seeks.size(), 25u);
    EXPECT_LE(engine->seeks.size(), 35u);
    advance(1s);
    engine->events().position.publish(0);  // past the 30 s window: the guard gives up
    const size_t seeks = engine->seeks.size();
    engine->events().position.publish(3 * kSec);
    engine->events().playing.publish(true);
    engine->events().playing.publish(false);
    settle();
    EXPECT_EQ(engine->seeks.size(), seeks);
    EXPECT_EQ(engine->opens.size(), 1u);
    ASSERT_EQ(progress->saves.size(), 1u);
    EXPECT_EQ(progress->saves[0].first, 3);
}

TEST_F(PlayerControllerTest, RequestHeadersReachTheEngineCleaned) {
    start(StreamType::live, {}, 0,
          {{"user-agent", "Custom/1"}, {"Referer", "http://ref/"}, {"X-List", "a, b %20"}, {"Host", "evil"}, {"X-Bad", "\r\n"}});
    ASSERT_EQ(engine->opens.size(), 1u);
    EXPECT_EQ(engine->option(0, "user-agent"), "Custom/1");
    EXPECT_EQ(engine->option(0, "referrer"), "http://ref/");
    EXPECT_EQ(engine->option(0, "tls-verify"), "yes");
    EXPECT_EQ(std::get<QStringList>(engine->opens[0].options.value("http-header-fields")),
              (QStringList{"Referer: http://ref/", "X-List: a, b %20"}));
}

}  // namespace
}  // namespace brevlin
