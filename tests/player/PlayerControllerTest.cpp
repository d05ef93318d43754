// The controller over a scripted engine and a fake clock: the retry plan, failure classes, rate
// limits, live stall and reconnect, the resume guard, track choice and closing mid-retry.
#include "app/player/PlayerController.h"
#include "tests/player/FakePlaybackBackend.h"
#include "tests/support/FakeClock.h"
#include "tests/player/PlaybackTime.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::FakeClock;
using test::FakePlaybackBackend;
using namespace std::chrono_literals;

class RecordingAnalytics final : public AnalyticsService {
public:
    QCoro::Task<void> logEvent(QString name, Json params) override {
        events.push_back({name, params});
        co_return;
    }
    std::vector<std::pair<QString, Json>> events;
    std::vector<Json> named(const QString &n) const {
        std::vector<Json> out;
        for (const auto &[name, p] : events)
            if (name == n) out.push_back(p);
        return out;
    }
};

class RecordingProgress final : public WatchProgressSink {
public:
    QCoro::Task<void> saveProgress(int pos, QString id, StreamType type, std::optional<int>, std::optional<QString>) override {
        saves.push_back({pos, id});
        co_return;
    }
    std::vector<std::pair<int, QString>> saves;
};

class MemoryTrackChoices final : public TrackChoiceReader, public TrackChoiceWriter {
public:
    QCoro::Task<Result<std::optional<TrackChoice>>> call(QString key) override {
        if (gate) {
            const Completion g = *gate;
            co_await g;
        }
        co_return Result<std::optional<TrackChoice>>::success(stored.contains(key) ? std::optional(stored.value(key)) : std::nullopt);
    }
    QCoro::Task<Result<bool>> call(QString key, TrackChoice c) override {
        stored.insert(key, c);
        co_return Result<bool>::success(true);
    }
    QMap<QString, TrackChoice> stored;
    std::optional<Completion> gate;  // when set, loads wait for it
};

MediaTrack track(const char *id, const char *lang, const char *title = nullptr) {
    return MediaTrack{QString::fromUtf8(id), title ? std::optional(QString::fromUtf8(title)) : std::nullopt,
                      lang ? std::optional(QString::fromUtf8(lang)) : std::nullopt};
}

// A heartbeat that answers "blocked" once its gate opens.
class GatedHeartbeat final : public ReportPlaybackHeartbeat, public DeviceAccessController, public FeatureFlagSource {
public:
    QCoro::Task<Result<std::optional<PlaybackAccess>>> call() override {
        const Completion g = gate;
        co_await g;
        co_return Result<std::optional<PlaybackAccess>>::success(PlaybackAccess{DeviceAccessResult{DeviceAccessStatus::blocked}});
    }
    void applyVerdict(DeviceAccessResult) override { ++verdicts; }
    bool isEnabled(const QString &) const override { return true; }
    Completion gate;
    int verdicts = 0;
};

class PlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    void make(std::shared_ptr<GatedHeartbeat> heartbeat = nullptr) {
        engine = std::make_shared<FakePlaybackBackend>();
        clock = std::make_shared<FakeClock>();
        analytics = std::make_shared<RecordingAnalytics>();
        progress = std::make_shared<RecordingProgress>();
        choices = std::make_shared<MemoryTrackChoices>();
        controller = std::make_unique<PlayerController>(PlayerControllerDeps{
            .engine = engine,
            .clock = clock,
            .analytics = analytics,
            .continueWatching = progress,
            .loadTrackChoice = choices,
            .saveTrackChoice = choices,
            .heartbeat = heartbeat,
            .deviceAccess = heartbeat,
            .flags = heartbeat,
            .localize = [](const QString &k) { return QStringLiteral("<") + k + QStringLiteral(">"); },
        });
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds ms) {
        // Step in small moves so that work resumed from the event loop schedules its own timers.
        for (auto left = ms; left.count() > 0; left -= 100ms) {
            clock->advance(std::min(left, std::chrono::milliseconds(100)));
            settle();
        }
    }
    void start(StreamType type, QStringList alternates = {}, int64_t startPos = 0, HeaderList headers = {},
               QString primary = QStringLiteral("http://h/a")) {
        controller->startPlayback(alternates, headers, QStringLiteral("tr"), QStringLiteral("42"), type, primary, startPos);
        settle();
    }
    void started() {
        engine->events().playing.publish(true);
        engine->events().buffering.publish(false);
        engine->events().videoWidth.publish(1280);
        settle();
    }
    std::vector<QString> openSteps() const {
        std::vector<QString> out;
        for (size_t i = 0; i < engine->opens.size(); ++i)
            out.push_back(engine->opens[i].url.section('/', -1) + ' ' + engine->option(i, "hwdec") + ' ' +
                          engine->option(i, "user-agent").section('/', 0, 0));
        return out;
    }

    std::shared_ptr<FakePlaybackBackend> engine;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingProgress> progress;
    std::shared_ptr<MemoryTrackChoices> choices;
    std::unique_ptr<PlayerController> controller;
    void runClose() {
        controller->close();
        settle();
    }
};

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

TEST_F(PlayerControllerTest, TrackChoiceBranches) {
    struct Case {
        const char *name;
        std::optional<TrackChoice> remembered;
        std::vector<MediaTrack> audio, subs;
        const char *selectedAudio;
        std::vector<std::pair<TrackKind, QString>> expected;
    };
    const Case cases[] = {
        {"turkish audio is picked", std::nullopt, {track("1", "eng"), track("2", "tur")}, {}, "1", {{TrackKind::audio, "2"}}},
        {"english audio switches turkish subtitles on",
         std::nullopt,
         {track("1", "eng")},
         {track("3", "tur", "Forced"), track("4", nullptr, "Türkçe Altyazı")},
         "1",
         {{TrackKind::subtitle, "4"}}},
        {"remembered subtitles off", TrackChoice{.subtitlesOff = true}, {track("1", "tur")}, {track("3", "eng")}, "1",
         {{TrackKind::subtitle, "no"}}},
        {"remembered forced english", TrackChoice{.subtitleLanguage = "en", .subtitleQualifier = "forced"},
         {track("1", "tur")}, {track("3", "eng"), track("4", "eng", "English [Forced]")}, "1", {{TrackKind::subtitle, "4"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        if (c.remembered) choices->stored.insert("movie:42", *c.remembered);
        start(StreamType::movie);
        TrackLists lists;
        lists.audio.insert(lists.audio.end(), c.audio.begin(), c.audio.end());
        lists.subtitle.insert(lists.subtitle.end(), c.subs.begin(), c.subs.end());
        TrackSelection sel;
        sel.audio = track(c.selectedAudio, nullptr);
        engine->events().track.publish(sel);
        engine->events().tracks.publish(lists);
        settle();
        EXPECT_EQ(engine->trackSets, c.expected);
    }
}

TEST_F(PlayerControllerTest, PickingAudioRemembersPerSeriesAndGlobally) {
    controller->startPlayback({}, {}, "en", "ep1", StreamType::series, "http://h/a", 0, QStringLiteral("s9"));
    settle();
    controller->selectAudioTrack(track("2", "ger"));
    settle();
    EXPECT_EQ(choices->stored.value("series:s9").audioLanguage, "de");
    EXPECT_EQ(choices->stored.value("global::last-track-choice").audioLanguage, "de");
    // A movie without its own choice starts from the global one.
    controller->startPlayback({}, {}, "en", "77", StreamType::movie, "http://h/m");
    settle();
    ASSERT_TRUE(controller->trackChoice());
    EXPECT_EQ(controller->trackChoice()->audioLanguage, "de");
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
