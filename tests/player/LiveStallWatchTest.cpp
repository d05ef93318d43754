// Live stall and reconnect as the controller runs them over a scripted engine and a fake clock.
#include "tests/player/PlayerControllerFixture.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;

TEST_F(PlayerControllerTest, FrozenLiveStreamReconnectsWithGrowingPausesThenIsLost) {
    start(StreamType::live, {"http://h/b"});
    started();
    EXPECT_FALSE(controller->isOpening());
    engine->events().position.publish(5 * kSec);
    const int64_t delays[] = {1, 2, 4, 8, 8};
    for (int64_t d : delays) {
        const size_t opens = engine->opens.size();
        advance(16s);  // frozen for 15 ticks
        ASSERT_TRUE(controller->state().reconnecting);
        advance(std::chrono::milliseconds(d * 1000 - 1100));
        EXPECT_EQ(engine->opens.size(), opens) << "reconnect " << d << " s came early";
        advance(1200ms);
        ASSERT_EQ(engine->opens.size(), opens + 1);
        // The reconnect keeps the cursor: still the first address.
        EXPECT_EQ(engine->opens.back().url, "http://h/a");
        started();
        EXPECT_FALSE(controller->state().reconnecting);
    }
    advance(16s);
    EXPECT_EQ(controller->state().errorMessage, "<player_error_stream_lost>");
    EXPECT_EQ(analytics->named("watch_error").back()["reason"], "stream_lost");
    EXPECT_EQ(analytics->named("playback_start_latency").size(), 1u);
    EXPECT_EQ(progress->saves.size(), 1u);  // the live channel is recorded once
}

// The encoder stops while its server stays up: each reopen fills its cache, replays the few
// seconds the playlist still names and freezes again. However long that takes, it is the same
// outage, so the reconnects run out and the channel is said to be lost.
TEST_F(PlayerControllerTest, LiveStreamThatOnlyReplaysItsLastSecondsIsLost) {
    start(StreamType::live);
    for (int reconnect = 0; reconnect <= 5; ++reconnect) {
        SCOPED_TRACE(reconnect);
        started();
        engine->events().buffering.publish(true);
        advance(5s);
        engine->events().buffering.publish(false);
        for (int s = 1; s <= 12; ++s) {
            engine->events().position.publish(s * kSec);
            advance(1s);
        }
        const size_t opens = engine->opens.size();
        for (int step = 0; step < 300 && engine->opens.size() == opens && controller->state().errorMessage.isEmpty(); ++step)
            advance(100ms);
        if (reconnect == 5) break;
        ASSERT_EQ(engine->opens.size(), opens + 1) << "the freeze went unnoticed";
    }
    EXPECT_EQ(controller->state().errorMessage, "<player_error_stream_lost>");
}

// A reopened channel that really plays on for 30 s earns a fresh set of reconnects.
TEST_F(PlayerControllerTest, LiveStreamThatPlaysOnAfterAReconnectEarnsFreshReconnects) {
    start(StreamType::live);
    started();
    engine->events().position.publish(kSec);
    advance(16s);
    advance(1200ms);
    ASSERT_EQ(engine->opens.size(), 2u);
    ASSERT_EQ(controller->reconnectAttempts(), 1);
    started();
    for (int s = 1; s <= 29; ++s) {
        engine->events().position.publish(s * kSec);
        advance(1s);
    }
    EXPECT_EQ(controller->reconnectAttempts(), 1) << "29 s of play is not yet 30";
    engine->events().position.publish(31 * kSec);
    advance(2s);
    EXPECT_EQ(controller->reconnectAttempts(), 0);
}

// libmpv reports the end of a live file it cannot read on (an mp4 whose index needs a seek the
// server refuses) before the first picture: the end still counts, once the stream has started.
TEST_F(PlayerControllerTest, LiveStreamThatEndsWhileOpeningReconnectsUntilLost) {
    start(StreamType::live);
    for (int reconnect = 0; reconnect <= 5; ++reconnect) {
        SCOPED_TRACE(reconnect);
        ASSERT_TRUE(controller->isOpening());
        engine->events().completed.publish(true);
        started();
        if (reconnect == 5) break;
        ASSERT_TRUE(controller->state().reconnecting) << "the end went unnoticed";
        const size_t opens = engine->opens.size();
        for (int step = 0; step < 90 && engine->opens.size() == opens; ++step) advance(100ms);
        ASSERT_EQ(engine->opens.size(), opens + 1);
    }
    EXPECT_EQ(controller->state().errorMessage, "<player_error_stream_lost>");
    EXPECT_FALSE(controller->state().reconnecting);
}

TEST_F(PlayerControllerTest, PausedOrBufferingLiveStreamIsNoStall) {
    start(StreamType::live);
    started();
    engine->events().playing.publish(false);
    advance(20s);
    EXPECT_FALSE(controller->state().reconnecting);
    engine->events().playing.publish(true);
    engine->events().buffering.publish(true);
    advance(14s);
    EXPECT_FALSE(controller->state().reconnecting);
    advance(2s);  // buffering 15 s while meant to play
    EXPECT_TRUE(controller->state().reconnecting);
}

}  // namespace
}  // namespace brevlin
