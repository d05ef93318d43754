// The retry plan as the controller walks it over a scripted engine: addresses, decoders and rounds,
// failure classes, rate limits, late and ignorable texts, and closing mid-wait.
#include "tests/player/PlayerControllerFixture.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;

TEST_F(PlayerControllerTest, RetryPlanWalksAddressesDecodersAndRoundsThenFails) {
    engine->openFails = [](const QString &) { return true; };
    // A repeated and an empty alternate and a local file never become candidates.
    start(StreamType::movie, {"http://h/b", "", "http://h/a", "file:///etc/passwd", "http://h/c"});
    EXPECT_EQ(controller->candidates(), (QStringList{"http://h/a", "http://h/b", "http://h/c"}));
    EXPECT_EQ(controller->attemptCap(), 15);
    advance(5s);
    const std::vector<QString> expected{"a auto Firefox", "a no Firefox", "b auto Firefox", "b no Firefox",
                                        "c auto Firefox", "c no Firefox", "a auto VLC",     "a no VLC",
                                        "b auto VLC",     "b no VLC",     "c auto VLC",     "c no VLC"};
    EXPECT_EQ(openSteps(), expected);
    EXPECT_EQ(controller->state().errorMessage, "<player_error_playback_failed>");
    EXPECT_FALSE(controller->state().buffering);
    EXPECT_EQ(controller->state().retryAttempt, 0);
    ASSERT_EQ(analytics->named("watch_error").size(), 1u);
    EXPECT_EQ(analytics->named("watch_error")[0]["reason"], "playback_failed");
    ASSERT_EQ(analytics->named("playback_start_latency").size(), 1u);
    EXPECT_EQ(analytics->named("playback_start_latency")[0]["success"], false);
}

TEST_F(PlayerControllerTest, EngineErrorTextsEndInTheirClassMessage) {
    struct Case {
        const char *text;
        const char *message;
        const char *secondStep;  // the attempt after the first error
    };
    const Case cases[] = {
        {"http 404 not found: loading failed | ffmpeg: HTTP error 404 Not Found", "<player_error_content_unavailable>", "a auto VLC"},
        {"http 403 forbidden: loading failed", "<player_error_credentials_rejected>", "a auto VLC"},
        {"ffmpeg: Connection to tcp://127.0.0.1:9 failed: Connection refused", "<player_error_transient_network>", "a auto VLC"},
        {"vd: Could not open codec.", "<player_error_codec_incompatible>", "a no Firefox"},
        {"something odd on http://h/404/timeout", "<player_error_playback_failed>", "a auto VLC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        make();
        start(StreamType::movie);
        for (int i = 0; i < 8 && controller->state().errorMessage.isEmpty(); ++i) {
            engine->events().errors.publish(QString::fromUtf8(c.text));
            advance(300ms);
        }
        EXPECT_EQ(controller->state().errorMessage, c.message);
        ASSERT_GE(openSteps().size(), 2u);
        EXPECT_EQ(openSteps()[1], c.secondStep);
        EXPECT_EQ(engine->stops, int(engine->opens.size()) + 1);  // one before each open, one at the end
    }
}

// On a busy machine the engine's end of a file can come before the answer to the open's last
// command, and more of the same attempt's lines after its end. Neither may change the plan or the
// class: the attempt's first verdict is read once it is in, wherever the retry loop stands.
TEST_F(PlayerControllerTest, AVerdictReadsTheSameWhereverItArrives) {
    auto run = [&](const char *verdict, bool duringOpen) {
        make();
        if (duringOpen) engine->openGate = Completion{};
        start(StreamType::movie);
        for (int i = 0; i < 20 && controller->state().errorMessage.isEmpty(); ++i) {
            engine->events().errors.publish(QString::fromUtf8(verdict));
            engine->events().errors.publish("ffmpeg: tcp: Connection reset by peer");
            settle();
            if (duringOpen) {
                Completion gate = *std::exchange(engine->openGate, Completion{});
                gate.complete();
            }
            advance(2100ms);
        }
        return std::pair(openSteps(), controller->state().errorMessage);
    };
    const std::pair<const char *, const char *> cases[] = {
        {"http 403 forbidden | loading failed | ffmpeg: http: HTTP error 403 Forbidden", "<player_error_credentials_rejected>"},
        {"http 404 not found | loading failed", "<player_error_content_unavailable>"},
        {"http 429 too many requests | loading failed", "<player_error_playback_failed>"},
    };
    for (const auto &[verdict, message] : cases) {
        SCOPED_TRACE(verdict);
        const auto after = run(verdict, false);
        const auto during = run(verdict, true);
        EXPECT_EQ(after.second, message);
        EXPECT_EQ(during, after);
    }
    // A refused address leaves hardware decoding at once: one open per round.
    EXPECT_EQ(run(cases[0].first, true).first, (std::vector<QString>{"a auto Firefox", "a auto VLC"}));
    // A rate limit asks the same address four times before the plan moves on.
    const auto limited = run(cases[2].first, true).first;
    ASSERT_GE(limited.size(), 5u);
    EXPECT_EQ(std::vector<QString>(limited.begin(), limited.begin() + 5),
              (std::vector<QString>{"a auto Firefox", "a auto Firefox", "a auto Firefox", "a auto Firefox", "a no Firefox"}));
}

TEST_F(PlayerControllerTest, IgnorableAndLateErrorsDoNotRestart) {
    start(StreamType::movie);
    engine->events().errors.publish("ffmpeg/video: h264: corrupt packet detected");
    advance(1s);
    EXPECT_EQ(engine->opens.size(), 1u);
    started();
    engine->events().errors.publish("http 404 not found: segment");
    advance(1s);
    EXPECT_EQ(engine->opens.size(), 1u);
    EXPECT_TRUE(controller->state().errorMessage.isEmpty());
}

TEST_F(PlayerControllerTest, StreamThatStartsDuringTheRetryWaitIsKept) {
    start(StreamType::movie, {"http://h/b"});
    engine->events().errors.publish("vd: Could not open codec.");
    settle();
    started();  // the picture comes before the wait is over
    advance(1s);
    EXPECT_EQ(engine->opens.size(), 1u);
    EXPECT_FALSE(controller->isOpening());
    EXPECT_TRUE(controller->state().errorMessage.isEmpty());
}

TEST_F(PlayerControllerTest, RateLimitRetriesTheSameAddressThreeTimesThenMovesOn) {
    start(StreamType::movie, {"http://h/b"});
    for (int i = 0; i < 3; ++i) {
        engine->events().errors.publish("http 429 too many requests: loading failed");
        advance(1900ms);
        EXPECT_EQ(engine->opens.size(), size_t(i + 1)) << "waits at least 2 s";
        advance(200ms);
    }
    // The fourth moves on in the plan, after the ordinary short wait.
    engine->events().errors.publish("http 429 too many requests: loading failed");
    advance(300ms);
    EXPECT_EQ(openSteps(), (std::vector<QString>{"a auto Firefox", "a auto Firefox", "a auto Firefox", "a auto Firefox",
                                                 "a no Firefox"}));
}

TEST_F(PlayerControllerTest, CloseDuringRetryDelayOpensNothingMore) {
    start(StreamType::movie, {"http://h/b"});
    engine->events().errors.publish("http 429 too many requests");
    settle();
    runClose();
    advance(5s);
    EXPECT_EQ(engine->opens.size(), 1u);
    EXPECT_TRUE(controller->isClosed());
}

// When a reconnect sets the options of its open, the ended file it replaces complains (libmpv
// tries to seek in it); that is no failure of the new open.
TEST_F(PlayerControllerTest, TextsOfTheReplacedFileDoNotCountAgainstTheOpen) {
    start(StreamType::live, {"http://h/b"});
    started();
    engine->stopGate = Completion{};
    engine->events().completed.publish(true);
    advance(1100ms);
    ASSERT_EQ(engine->opens.size(), 1u) << "the reopen waits for the stop";
    engine->events().errors.publish("cplayer: Cannot seek in this stream.");
    settle();
    std::exchange(engine->stopGate, std::nullopt)->complete();
    advance(1s);
    EXPECT_EQ(openSteps(), (std::vector<QString>{"a auto Firefox", "a auto Firefox"}));
    EXPECT_EQ(controller->state().retryAttempt, 0);
    // The new file's own complaint still goes to the retry plan.
    engine->events().errors.publish("http 404 not found: loading failed");
    advance(500ms);
    EXPECT_EQ(openSteps().back(), "b auto Firefox");
}

}  // namespace
}  // namespace brevlin
