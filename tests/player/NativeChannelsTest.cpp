// The native TV player, HDR test and picture-in-picture channels against a fake channel, and
// with nothing answering as on the desktop.
#include "app/player/native/NativeChannels.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::runTask;
using test::spin;
using namespace std::chrono_literals;

// Plays the native side by hand: a fake records every call a player or controller makes and
// answers it at once, and the factory files each fake under its channel name. Commands end up in
// the recorded calls, while events travel the other way through the stored handler. A test must
// build the object under test first, because the map is filled only when the factory is called,
// and then looks the fake up by full name. Commands expected to wait are started without being
// awaited, and the event loop is spun for a moment to let them move on.
class FakeChannel final : public NativeChannel {
public:
    QCoro::Task<ChannelReply> invoke(QString method, QVariantMap arguments) override {
        calls.push_back({method, arguments});
        // With no answer set, a call succeeds without a value, which a caller may read differently
        // from a success that carries true.
        co_return answer ? answer(method) : ChannelReply::success();
    }
    void setHandler(std::function<void(const QString &, const QVariant &)> h) override { handler = std::move(h); }
    void send(const QString &method, const QVariant &arg) {
        // An event sent before a handler is set is dropped, not queued.
        if (handler) handler(method, arg);
    }
    std::vector<std::pair<QString, QVariantMap>> calls;
    std::function<ChannelReply(const QString &)> answer;
    std::function<void(const QString &, const QVariant &)> handler;
};

// The factory captures this object, so it has to outlive the factory. Asking for the same name
// twice replaces the earlier fake in the map.
struct Channels {
    std::map<QString, std::shared_ptr<FakeChannel>> made;
    NativeChannelFactory factory() {
        return [this](const QString &name) { return made[name] = std::make_shared<FakeChannel>(); };
    }
};

// Position and the other playback values are fixed, so two events differ only by generation,
// tracksVersion and tracks.
QVariantMap state(int generation, int tracksVersion, QVariantList tracks) {
    return {{"generation", generation}, {"positionMs", 1500}, {"durationMs", 60000}, {"playing", true},
            {"buffering", false},       {"completed", false}, {"volume", 80},         {"width", 1920},
            {"tracksVersion", tracksVersion}, {"tracks", tracks}};
}

TEST(NativeTvPlayerTest, StateEventsOfTheCurrentGenerationOnlyAndTracksOncePerVersion) {
    Channels channels;
    NativeTvPlayer player(channels.factory(), "42", 200ms);
    auto channel = channels.made.at("com.brevlin.iptv/tv_player/42");
    player.surfaceCreated();
    runTask(player.open("http://h/a", {{"Referer", "x"}}));
    ASSERT_EQ(channel->calls.size(), 1u);
    EXPECT_EQ(channel->calls[0].first, "open");
    // The first open runs as generation 1, which makes 0 stale and 1 current for the events below.
    EXPECT_EQ(channel->calls[0].second["generation"].toInt(), 1);
    EXPECT_EQ(channel->calls[0].second["headers"].toMap()["Referer"].toString(), "x");

    int trackEvents = 0;
    std::vector<int64_t> positions;
    TrackSelection selection;
    auto s1 = player.events().tracks.listen([&](const TrackLists &) { ++trackEvents; });
    auto s2 = player.events().position.listen([&](int64_t p) { positions.push_back(p); });
    auto s3 = player.events().track.listen([&](const TrackSelection &t) { selection = t; });
    const QVariantList tracks{QVariantMap{{"id", "a1"}, {"type", "audio"}, {"language", "en"}},
                              QVariantMap{{"id", "d1"}, {"type", "data"}},
                              QVariantMap{{"id", "v1"}, {"type", "video"}, {"selected", true}}};
    channel->send("state", state(0, 1, tracks));  // an older generation: nothing
    EXPECT_TRUE(positions.empty());
    channel->send("state", state(1, 1, tracks));
    // The repeat still reports its position, giving two entries of 1500, but tracksVersion is
    // still 1, so the tracks are not announced again.
    channel->send("state", state(1, 1, tracks));
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(trackEvents, 1);
    EXPECT_EQ(player.snapshot().tracks.audio.size(), 1u);  // the data entry is skipped
    EXPECT_EQ(player.snapshot().tracks.video.size(), 1u);
    EXPECT_EQ(selection.audio.id, "no");  // no audio entry is selected
    EXPECT_EQ(selection.video.id, "v1");
    // The state event says nothing about seeking, so the answer stays unset instead of becoming
    // false.
    EXPECT_EQ(player.seekable(), std::nullopt);
}

TEST(NativeTvPlayerTest, CommandsWaitForTheSurfaceAndEndWhenTheGenerationMoves) {
    Channels channels;
    NativeTvPlayer player(channels.factory(), "7", 2000ms);
    auto channel = channels.made.at("com.brevlin.iptv/tv_player/7");
    std::optional<Result<Unit>> seek, volume;
    // The lambda is named because its coroutine reaches the captures through the closure, which
    // must still exist when the seek resumes. QCoro starts the task at once, and it goes on though
    // the returned task is dropped.
    auto runSeek = [&]() -> QCoro::Task<void> { seek = co_await player.seek(5'000'000); };
    runSeek();
    spin(50ms);
    EXPECT_FALSE(seek.has_value());  // waits for the view
    auto runOpen = [&]() -> QCoro::Task<void> { co_await player.open("http://h/b", {}); };
    // Opening moves the generation on while the seek still waits. Once the surface arrives the
    // seek finds itself outdated and is cancelled, so open is the only call to reach the channel.
    runOpen();
    player.surfaceCreated();
    spin(50ms);
    ASSERT_TRUE(seek.has_value());
    EXPECT_EQ(seek->failure().message, "Playback cancelled");
    ASSERT_EQ(channel->calls.size(), 1u);
    EXPECT_EQ(channel->calls[0].first, "open");

    auto runVolume = [&]() -> QCoro::Task<void> { volume = co_await player.setVolume(130); };
    runVolume();
    spin(20ms);
    // 130 is capped to 100 before it is sent.
    EXPECT_EQ(channel->calls.back().second["volume"].toDouble(), 100.0);

    // A platform error goes to the error stream with its code.
    QStringList errors;
    auto sub = player.events().errors.listen([&](const QString &e) { errors << e; });
    channel->answer = [](const QString &) { return ChannelReply::error("decoder_gone"); };
    EXPECT_EQ(runTask(player.play()).failure().message, "decoder_gone");
    EXPECT_EQ(errors, QStringList{"decoder_gone"});
}

TEST(NativeTvPlayerTest, DisposeEndsAWaitingCommandAtOnceAndNothingAnsweringFailsClearly) {
    Channels channels;
    // The 5000ms surface wait is far longer than the 50ms spin below, so only the dispose can have
    // ended the pause.
    auto player = std::make_unique<NativeTvPlayer>(channels.factory(), "9", 5000ms);
    std::optional<Result<Unit>> pause;
    auto runPause = [&]() -> QCoro::Task<void> { pause = co_await player->pause(); };
    runPause();
    player->dispose();
    spin(50ms);
    ASSERT_TRUE(pause.has_value());
    EXPECT_EQ(pause->failure().message, "Playback cancelled");
    EXPECT_EQ(channels.made.at("com.brevlin.iptv/tv_player/9")->calls.back().first, "dispose");

    NativeTvPlayer desktop(desktopNativeChannels(), "1", 100ms);
    QStringList errors;
    auto sub = desktop.events().errors.listen([&](const QString &e) { errors << e; });
    // No surface has been created, so the command gives up after its 100ms wait. With a surface
    // the same command gets as far as the channel, where nothing answers, and fails with the other
    // code.
    EXPECT_EQ(runTask(desktop.play()).failure().message, "native_surface_timeout");
    desktop.surfaceCreated();
    EXPECT_EQ(runTask(desktop.play()).failure().message, "native_surface_unavailable");
    EXPECT_EQ(errors, (QStringList{"native_surface_timeout", "native_surface_unavailable"}));
}

TEST(PictureInPictureTest, MessagesAndEventsAndNoNativeSide) {
    Channels channels;
    PictureInPicture pip(channels.factory());
    auto channel = channels.made.at("com.brevlin.iptv/picture_in_picture");
    PictureInPictureConfig c{.enabled = true, .playing = true, .width = 1920, .height = 1080, .frame = QRectF(0, 0.1, 1, 0.5)};
    runTask(pip.configure(c));
    // A copy, since later calls may move the vector's storage. Being const, its operator[] adds no
    // key for a missing name.
    const QVariantMap sent = channel->calls.back().second;
    EXPECT_EQ(sent.keys().size(), 14);
    EXPECT_DOUBLE_EQ(sent["frameHeight"].toDouble(), 0.5);
    // The frame rectangle is split into separate entries: y 0.1 becomes frameTop and height 0.5
    // becomes frameHeight.
    EXPECT_DOUBLE_EQ(sent["frameTop"].toDouble(), 0.1);
    channel->answer = [](const QString &) { return ChannelReply::success(true); };
    EXPECT_TRUE(runTask(pip.enter()));

    std::vector<PictureInPictureAction> actions;
    auto sub = pip.actions().listen([&](PictureInPictureAction a) { actions.push_back(a); });
    channel->send("action", "rewind");
    channel->send("action", "jump");  // unknown: nothing
    EXPECT_EQ(actions, std::vector<PictureInPictureAction>{PictureInPictureAction::rewind});

    PictureInPicture desktop(desktopNativeChannels());
    EXPECT_FALSE(runTask(desktop.enter()));
    runTask(desktop.exit());

    NativeHdrTest hdr(desktopNativeChannels(), {});
    EXPECT_EQ(runTask(hdr.open("http://h/x", "t", 0, {})).failure().message, "Native test unavailable");
    Channels answering;
    NativeHdrTest cancelled(answering.factory(), {});
    // The fake's default success carries no value, and the open reports that as cancelled, unlike
    // the unavailable result when nothing answers.
    EXPECT_EQ(runTask(cancelled.open("http://h/x", "t", 0, {})).failure().message, "Native test cancelled");
    // The channel is found through begin() without its name, which works because this factory has
    // made channels for one object only.
    EXPECT_EQ(answering.made.begin()->second->calls[0].second["labels"].toMap().size(), 9);
}

}  // namespace
}  // namespace brevlin
