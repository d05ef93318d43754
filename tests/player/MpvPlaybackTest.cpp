// Real libmpv, headless, against media made with ffmpeg at test time and served on 127.0.0.1.
#include "app/player/PlayerController.h"
#include "app/player/engine/MpvEngine.h"
#include "tests/support/Coro.h"
#include "tests/player/MediaServer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestTls.h"
#include "tests/player/PlaybackTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequestSeen;
using test::LocalHttpServer;
using test::spinUntil;

using test::ffmpeg;
using test::serveFile;
using test::LiveWriter;

class MpvPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const QString d = dir->path();
        ok = ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=f=440", "-f", "lavfi", "-i",
                     "sine=f=660", "-t", "4", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-metadata:s:a:0", "language=eng",
                     "-metadata:s:a:1", "language=tur", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                     "aac", "-movflags", "+faststart", d + "/multi.mp4"}) &&
             ffmpeg({"-i", d + "/multi.mp4", "-map", "0:v", "-map", "0:a:0", "-c", "copy", "-f", "hls", "-hls_time", "1",
                     "-hls_playlist_type", "vod", d + "/vod.m3u8"}) &&
             ffmpeg({"-i", d + "/multi.mp4", "-map", "0", "-c", "copy", d + "/moovlast.mp4"});
        // Two audio tracks and three subtitle tracks, one of them forced by its title.
        const std::pair<const char *, const char *> subs[] = {{"en", "Hello"}, {"trf", "Zorunlu"}, {"tr", "Merhaba"}};
        for (const auto &[name, line] : subs) {
            QFile srt(d + "/" + name + ".srt");
            srt.open(QIODevice::WriteOnly);
            srt.write(QByteArray("1\n00:00:00,000 --> 00:00:04,000\n") + line + "\n");
        }
        ok = ok && ffmpeg({"-i", d + "/multi.mp4", "-i", d + "/en.srt", "-i", d + "/trf.srt", "-i", d + "/tr.srt", "-map", "0:v",
                           "-map", "0:a", "-map", "1", "-map", "2", "-map", "3", "-c:v", "copy", "-c:a", "copy", "-c:s", "srt",
                           "-metadata:s:a:1", "language=ger", "-metadata:s:s:0", "language=eng", "-metadata:s:s:1",
                           "language=tur", "-metadata:s:s:1", "title=Forced", "-metadata:s:s:2", "language=tur",
                           d + "/subs.mkv"});
        QFile html(d + "/page.mp4");
        html.open(QIODevice::WriteOnly);
        html.write("<html><body>Not a video</body></html>");
        html.close();
        // Cut before its index, which such a file keeps at the end.
        QFile full(d + "/moovlast.mp4");
        full.open(QIODevice::ReadOnly);
        QFile cut(d + "/cut.mp4");
        cut.open(QIODevice::WriteOnly);
        cut.write(full.read(full.size() / 3));
        // A playlist that names a segment on this machine's disk.
        QFile local(d + "/local.m3u8");
        local.open(QIODevice::WriteOnly);
        local.write("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nfile://" + d.toUtf8() +
                    "/vod0.ts\n#EXT-X-ENDLIST\n");
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        ASSERT_TRUE(ok) << "ffmpeg could not make the test media";
        server = std::make_unique<LocalHttpServer>([](const HttpRequestSeen &r) { return serveFile(dir->path(), r); });
        auto made = MpvEngine::create({.headless = true});
        ASSERT_TRUE(made.isSuccess()) << made.failure().message.toStdString();
        engine = std::shared_ptr<MpvEngine>(std::move(made).value().release());
        controller = std::make_unique<PlayerController>(PlayerControllerDeps{
            .engine = engine, .localize = [](const QString &k) { return k; }});
    }
    void TearDown() override {
        if (controller) test::runTask(controller->close());
        controller.reset();
        if (engine) engine->dispose();
        test::spin(50ms);  // the calls the dispose answered resume from the event loop
    }
    void play(const QString &url, StreamType type = StreamType::movie, HeaderList headers = {}) {
        controller->startPlayback({}, headers, "en", "1", type, url);
    }
    bool startedPlaying() {
        return spinUntil([&] { return !controller->isOpening() && controller->state().playing; }, 20s);
    }
    bool failedWith(const QString &key) {
        return spinUntil([&] { return !controller->state().errorMessage.isEmpty(); }, 40s) &&
               controller->state().errorMessage == key;
    }

    // How long the live position stood still before the reconnect began, in ms (-1: none in 45 s).
    qint64 frozenUntilReconnect() {
        return test::stillUntil([&] { return controller->state().position; },
                                [&] { return controller->state().reconnecting; }, 45s);
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline bool ok = false;
    std::unique_ptr<LocalHttpServer> server;
    std::shared_ptr<MpvEngine> engine;
    std::unique_ptr<PlayerController> controller;
};

TEST_F(MpvPlaybackTest, Mp4PlaysSeeksPausesAndSwitchesAudio) {
    play(server->url("/multi.mp4").toString(), StreamType::movie,
         {{"Referer", "http://portal.example/"}, {"X-Token", "a,b%2C c"}, {"user-agent", "BoxAgent/1\r\nX-Injected: yes"}});
    ASSERT_TRUE(startedPlaying());
    // Opened at the first step: hardware decoders libmpv tried and left by itself are no failure.
    EXPECT_EQ(controller->cursor(), RetryCursor{});
    EXPECT_TRUE(spinUntil([&] { return std::llabs(controller->state().duration - 4 * kSec) < 200'000; }));
    EXPECT_FALSE(controller->state().audioOnly);

    test::runTask(controller->seekTo(2 * kSec));
    EXPECT_TRUE(spinUntil([&] { return controller->state().position >= 2 * kSec; }));

    const auto &audio = controller->state().tracks.audio;
    ASSERT_EQ(audio.size(), 4u);  // auto, no, eng, tur
    EXPECT_EQ(controller->state().track.audio.language, "eng") << "the preferred language's track";
    controller->selectAudioTrack(audio[3]);
    EXPECT_TRUE(spinUntil([&] { return controller->state().track.audio.id == audio[3].id; }));

    controller->stop();
    EXPECT_TRUE(spinUntil([&] { return !controller->state().playing; }));

    // What reached the wire: the source's agent without its line break, its referrer and the
    // custom header unsplit.
    ASSERT_GT(server->requestCount(), 0);
    const auto &first = server->requests().first();
    EXPECT_EQ(first.header("User-Agent"), "BoxAgent/1X-Injected: yes");
    EXPECT_TRUE(first.header("X-Injected").isEmpty());
    EXPECT_EQ(first.header("Referer"), "http://portal.example/");
    EXPECT_EQ(first.header("X-Token"), "a,b%2C c");
}

TEST_F(MpvPlaybackTest, HlsVodPlaysWithItsDuration) {
    play(server->url("/vod.m3u8").toString());
    ASSERT_TRUE(startedPlaying());
    EXPECT_TRUE(spinUntil([&] { return std::llabs(controller->state().duration - 4 * kSec) < 300'000; }));
}

// A 401 without a challenge, or after a redirect, is refused credentials too, though libmpv logs
// no status for it; the engine learns it by asking the address again as it did, with the same
// agent and headers.
TEST_F(MpvPlaybackTest, ErrorAnswersEndInTheirFailureTexts) {
    const std::pair<const char *, const char *> cases[] = {
        {"/status/404", "player_error_content_unavailable"},
        {"/status/403", "player_error_credentials_rejected"},
        {"/status/401", "player_error_credentials_rejected"},
        {"/bare/401", "player_error_credentials_rejected"},
        {"/moved/bare/401", "player_error_credentials_rejected"},
        {"/page.mp4", "player_error_content_unavailable"},
        {"/cut.mp4", "player_error_content_unavailable"},
    };
    for (const auto &[path, key] : cases) {
        SCOPED_TRACE(path);
        play(server->url(path).toString(), StreamType::movie, {{"X-Token", "t1"}});
        EXPECT_TRUE(failedWith(key)) << "got: " << controller->state().errorMessage.toStdString();
    }
    QList<HttpRequestSeen> bare;
    for (const auto &r : server->requests())
        if (r.path() == "/bare/401") bare.append(r);
    ASSERT_FALSE(bare.isEmpty());
    for (qsizetype i = 0; i < bare.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bare[i].header("X-Token"), "t1");
        if (i % 2) {
            EXPECT_EQ(bare[i].header("User-Agent"), bare[i - 1].header("User-Agent")) << "the engine's request, then the probe";
        }
    }
}

// With the interface in Turkish and no Turkish audio, the Turkish subtitles go on; the engine's
// own pick by language list is the forced track, which the controller passes over.
TEST_F(MpvPlaybackTest, SubtitlesFollowTheInterfaceLanguage) {
    controller->startPlayback({}, {}, "tr", "1", StreamType::movie, server->url("/subs.mkv").toString());
    ASSERT_TRUE(startedPlaying());
    const auto &subtitles = controller->state().tracks.subtitle;
    ASSERT_EQ(subtitles.size(), 5u);  // auto, no and three tracks
    EXPECT_EQ(subtitles[2].language, "eng");
    EXPECT_EQ(subtitles[3].title, "Forced");
    EXPECT_TRUE(spinUntil([&] { return controller->state().track.subtitle.id == subtitles[4].id; }))
        << "selected: " << controller->state().track.subtitle.id.toStdString();
    EXPECT_EQ(controller->state().tracks.audio.size(), 4u);
}

// A playlist's "channel" that is a film: the .mp4 tells its length, so the player seeks in it and
// its end is the end, not a dropped channel to reconnect.
TEST_F(MpvPlaybackTest, ALiveItemThatIsAnMp4PlaysAsAFile) {
    play(server->url("/multi.mp4").toString(), StreamType::live);
    ASSERT_TRUE(startedPlaying());
    ASSERT_TRUE(spinUntil([&] { return controller->state().duration > 3 * kSec; }));
    EXPECT_TRUE(spinUntil([&] { return !controller->state().isLive; }, 3s)) << "it plays as a file once it has played";
    controller->seekBy(2 * kSec);
    EXPECT_TRUE(spinUntil([&] { return controller->state().position >= 2 * kSec; }, 5s));
    ASSERT_TRUE(spinUntil([&] { return controller->state().completed; }, 10s));
    const size_t asked = server->requests().size();
    test::spin(3s);
    EXPECT_FALSE(controller->state().reconnecting);
    EXPECT_EQ(server->requests().size(), asked) << "the finished file is not asked for again";
}

// A rate-limited address is asked again after the 2 s floor (the engine does not see the
// Retry-After header), three times per decoding variant, then the next address plays.
TEST_F(MpvPlaybackTest, RateLimitedAddressIsRetriedThenTheNextPlays) {
    controller->startPlayback({server->url("/multi.mp4").toString()}, {}, "en", "1", StreamType::movie,
                              server->url("/status/429").toString());
    ASSERT_TRUE(startedPlaying());
    std::vector<qint64> asked;
    for (const auto &r : server->requests())
        if (r.path() == "/status/429") asked.push_back(r.receivedAt);
    ASSERT_EQ(asked.size(), 8u) << "four tries with hardware decoding, four without";
    for (size_t i = 1; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 4) {
            EXPECT_LT(asked[i] - asked[i - 1], 1500) << "moving on in the plan waits only briefly";
        }
        else EXPECT_GE(asked[i] - asked[i - 1], 1900);
    }
    EXPECT_TRUE(controller->state().errorMessage.isEmpty());
}

// The encoder stops while the server stays up: the playlist is never renewed and the engine waits
// on it, buffering over a frozen picture. The reconnect comes 15 s after the picture froze.
TEST_F(MpvPlaybackTest, LiveStreamWhoseEncoderStopsReconnectsAfterFifteenSeconds) {
    LiveWriter writer(dir->path() + "/dead");
    ASSERT_TRUE(writer.ready());
    play(server->url("/dead/live.m3u8").toString(), StreamType::live);
    ASSERT_TRUE(startedPlaying());
    const int64_t first = controller->state().position;
    ASSERT_TRUE(spinUntil([&] { return controller->state().position > first + kSec; }, 15s));

    writer.kill();
    const qint64 frozen = frozenUntilReconnect();
    ASSERT_GE(frozen, 0) << "the stall went unnoticed";
    EXPECT_LE(frozen, 17'000) << "the picture stood still that long before the reconnect";
    EXPECT_GE(frozen, 13'000) << "a stream that only buffers briefly is not reconnected";
    EXPECT_TRUE(controller->state().errorMessage.isEmpty());
}

// ffmpeg writes a live HLS stream in real time; the server stops answering segment requests, the
// player notices the stall and reconnects, and plays on once segments come again.
TEST_F(MpvPlaybackTest, StalledLiveStreamReconnectsAndPlaysOn) {
    LiveWriter writer(dir->path() + "/live");
    ASSERT_TRUE(writer.ready());

    bool stalled = false;
    int segmentsServed = 0;
    server->setHandler([&](const HttpRequestSeen &r) {
        if (r.path().endsWith(".ts")) {
            if (stalled) {
                HttpReply hang;
                hang.hang = true;
                return hang;
            }
            ++segmentsServed;
        }
        return serveFile(dir->path(), r);
    });
    // A case that stops at a failed assertion must not leave the server calling into its locals.
    auto dropHandler = qScopeGuard([&] { server->setHandler({}); });
    play(server->url("/live/live.m3u8").toString(), StreamType::live);
    ASSERT_TRUE(startedPlaying());
    const int64_t first = controller->state().position;
    ASSERT_TRUE(spinUntil([&] { return controller->state().position > first + 2 * kSec; }, 15s));

    stalled = true;
    const qint64 frozen = frozenUntilReconnect();
    ASSERT_GE(frozen, 0) << "the stall went unnoticed";
    EXPECT_LE(frozen, 17'000) << "the picture stood still that long before the reconnect";
    EXPECT_TRUE(controller->state().errorMessage.isEmpty());
    stalled = false;
    const int servedBefore = segmentsServed;
    ASSERT_TRUE(spinUntil([&] { return !controller->state().reconnecting && controller->state().playing; }, 30s));
    const int64_t resumed = controller->state().position;
    EXPECT_TRUE(spinUntil([&] { return controller->state().position > resumed + 2 * kSec; }, 15s));
    EXPECT_GT(segmentsServed, servedBefore);
    EXPECT_TRUE(controller->state().errorMessage.isEmpty());
    EXPECT_EQ(controller->reconnectAttempts(), 1);
}

// A server without byte ranges (python's http.server) hands out an mp4 whose index sits at its
// end: libmpv finds the index, cannot seek back to the pictures and ends the file at once. As a
// live channel that is a stream that ends each time it is opened: five reconnects, then lost.
TEST_F(MpvPlaybackTest, LiveFileThatCannotBeReadOnIsReconnectedThenLost) {
    server->setHandler([](const HttpRequestSeen &r) { return serveFile(dir->path(), r, false); });
    play(server->url("/moovlast.mp4").toString(), StreamType::live);
    EXPECT_TRUE(spinUntil([&] { return controller->state().reconnecting; }, 20s));
    EXPECT_TRUE(failedWith("player_error_stream_lost")) << controller->state().errorMessage.toStdString();
    EXPECT_GE(server->requestCount(), 6) << "the first open and five reconnects";
}

// A channel whose every connection breaks off part way: the engine does not reconnect it on its
// own at once, again and again (a provider may ban a line asked for that often); the player's own
// reconnects, with their growing pauses, take it up.
TEST_F(MpvPlaybackTest, LiveStreamWhoseConnectionsBreakOffIsNotHammered) {
    ASSERT_TRUE(ffmpeg({"-i", dir->path() + "/multi.mp4", "-map", "0:v", "-map", "0:a:0", "-c", "copy", "-f", "mpegts",
                        dir->path() + "/channel.ts"}));
    QFile ts(dir->path() + "/channel.ts");
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    const QByteArray part = ts.read(ts.size() / 3);
    server->setHandler([&](const HttpRequestSeen &) {
        HttpReply r = HttpReply::text(part, "video/mp2t");
        r.omitLength = true;
        return r;
    });
    auto dropHandler = qScopeGuard([&] { server->setHandler({}); });
    play(server->url("/live/channel.ts").toString(), StreamType::live);
    test::spin(12s);
    EXPECT_LE(server->requestCount(), 6) << "asked for again and again";
    EXPECT_TRUE(controller->state().reconnecting || !controller->state().errorMessage.isEmpty());
}

TEST_F(MpvPlaybackTest, ClosedPortIsANetworkFailure) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    play(QString("http://127.0.0.1:%1/x.mp4").arg(port));
    EXPECT_TRUE(failedWith("player_error_transient_network")) << controller->state().errorMessage.toStdString();
}

// Streams are verified: a server whose authority nobody trusts gets no request and ends in the
// certificate text; once the engine is given that authority, the same server plays.
TEST_F(MpvPlaybackTest, UntrustedCertificateFailsWithItsOwnText) {
    LocalHttpServer tls(test::TestTls::get().serverConfiguration(), [](const HttpRequestSeen &r) { return serveFile(dir->path(), r); });
    play(tls.url("/multi.mp4").toString());
    EXPECT_TRUE(failedWith("player_error_certificate_rejected")) << controller->state().errorMessage.toStdString();
    EXPECT_EQ(tls.requestCount(), 0);

    QFile ca(dir->path() + "/ca.pem");
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(test::TestTls::get().authority.toPem());
    ca.close();
    ASSERT_TRUE(test::runTask(engine->setProperty("tls-ca-file", EngineValue(ca.fileName()))).isSuccess());
    play(tls.url("/multi.mp4").toString());
    EXPECT_TRUE(startedPlaying());
    EXPECT_GT(tls.requestCount(), 0);
}

TEST_F(MpvPlaybackTest, NothingLocalIsRead) {
    play(QUrl::fromLocalFile(dir->path() + "/multi.mp4").toString());
    EXPECT_TRUE(failedWith("player_error_playback_failed"));
    play(server->url("/local.m3u8").toString());
    EXPECT_FALSE(spinUntil([&] { return controller->state().playing && controller->state().position > 0; }, 4s));
    EXPECT_FALSE(controller->state().position > 0);
}

}  // namespace
}  // namespace brevlin
