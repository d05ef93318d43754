// The player's engine against the mpv command-line player (Debian's mpv, the same libmpv),
// on media generated here and served over HTTP on 127.0.0.1 by Python's http.server.
//
// Measured:
//   first_frame/<medium>/ours  a headless MpvEngine made, opening the address, up to its first
//                              video frame (playback restarted with a decoded picture), and
//                              disposed: the same work as the command line's whole run
//   first_frame/<medium>/mpv   `mpv --frames=1 --vo=null --ao=null <address>`, start to exit, with
//                              the scripts off as the engine has them
//                              (median of 10 each, for a 4 s MP4 and a 4 s HLS VOD; the time from
//                              the open call alone to the frame is printed beside ours)
//   cpu/1080p/ours             CPU time of this process while the engine plays 30 s of a 1080p
//                              H.264 file with software decoding, drawn through MpvVideoItem into
//                              a 1280x720 Qt Quick window
//   cpu/1080p/mpv              CPU time of `mpv --vo=gpu --gpu-sw` playing the same 30 s in a
//                              1280x720 window with the scaling options the engine is created with
// Both sides draw every frame (framedrop off): a player that falls behind and drops frames would
// otherwise spend less for showing less.
// Targets: first frame within 1.5x of mpv, CPU within 1.2x.
// Needs a display with OpenGL: xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/player/player_bench

#include "app/player/engine/MpvEngine.h"
#include "app/player/engine/MpvVideoItem.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace brevlin;

namespace {

QString g_base;  // http://127.0.0.1:<port>
std::map<std::string, std::vector<double>> g_samples;

// What the engine turns off at creation (no scripts, no downloader hook, no on-screen controller),
// so both sides do the same work; mpv's scripts alone add about half a second to each start.
const QStringList kLikeTheEngine{"--no-config", "--really-quiet", "--ytdl=no", "--load-scripts=no", "--osc=no"};

const QStringList kScaling{"--scale=bilinear",         "--dscale=bilinear",          "--dither=no",
                           "--correct-downscaling=no", "--linear-downscaling=no",    "--sigmoid-upscaling=no",
                           "--hdr-compute-peak=no"};

bool ffmpeg(const QStringList &args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Runs a task to its end on a local event loop.
template <typename T>
T run(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    auto drive = [&]() -> QCoro::Task<void> {
        out.emplace(co_await task);
        loop.quit();
    };
    auto driver = drive();
    if (!out) loop.exec();
    return std::move(*out);
}

// Spins the event loop until `done` is set by an event, or the deadline passes.
bool waitUntil(const bool &done, int deadlineMs) {
    if (done) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- first frame ----------------------------------------------------------------------------------

void BM_FirstFrameOurs(benchmark::State &state, std::string medium) {
    const QString url = g_base + QString::fromStdString(medium);
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        auto engine = std::move(MpvEngine::create({.headless = true})).value();
        bool opened = false, restarted = false, done = false;
        int width = 0;
        auto s1 = engine->events().buffering.listen([&](bool b) {
            if (b) opened = true;
            else if (opened) restarted = true;
            done = restarted && width > 0;
        });
        auto s2 = engine->events().videoWidth.listen([&](int w) {
            width = w;
            done = restarted && width > 0;
        });
        QElapsedTimer fromOpen;
        fromOpen.start();
        auto opening = engine->open(url, {});
        if (!waitUntil(done, 20000)) state.SkipWithError("no first frame");
        const double openMs = fromOpen.nsecsElapsed() / 1e6;
        run(std::move(opening));
        engine->dispose();
        engine.reset();
        const double ms = whole.nsecsElapsed() / 1e6;
        g_samples["first_frame" + medium + "/ours"].push_back(ms);
        g_samples["first_frame" + medium + "/ours_open"].push_back(openMs);
        state.SetIterationTime(ms / 1000);
    }
}

void BM_FirstFrameMpv(benchmark::State &state, std::string medium) {
    const QString url = g_base + QString::fromStdString(medium);
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        QProcess mpv;
        mpv.start("mpv", kLikeTheEngine + QStringList{"--vo=null", "--ao=null", "--frames=1", url});
        if (!mpv.waitForFinished(20000) || mpv.exitCode() != 0) state.SkipWithError("mpv failed");
        const double ms = whole.nsecsElapsed() / 1e6;
        g_samples["first_frame" + medium + "/mpv"].push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

// ---- CPU while playing ------------------------------------------------------------------------------

void BM_CpuOurs(benchmark::State &state) {
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        auto engine = std::move(MpvEngine::create()).value();
        {
            QQuickWindow window;
            window.resize(1280, 720);
            MpvVideoItem item(window.contentItem());
            item.setSize(QSizeF(1280, 720));
            item.setEngine(engine.get());
            window.show();
            bool ready = false;
            QTimer vo;
            QObject::connect(&vo, &QTimer::timeout, [&] {
                if (!ready) ready = run(engine->readProperty("vo")).value_or("") == "libmpv";
            });
            vo.start(20);
            if (!waitUntil(ready, 15000)) state.SkipWithError("the view never took the output");
            vo.stop();
            for (const auto &[name, value] : {std::pair{"hwdec", "no"}, {"ao", "null"}, {"end", "30"}, {"framedrop", "no"}})
                run(engine->setProperty(name, EngineValue(QString::fromLatin1(value))));
            bool completed = false;
            auto sub = engine->events().completed.listen([&](bool c) { completed = completed || c; });
            run(engine->open(g_base + "/1080p.mp4", {}));
            if (!waitUntil(completed, 300000)) state.SkipWithError("did not reach the end");
        }
        engine->dispose();
        engine.reset();
        const double cpu = cpuSeconds(RUSAGE_SELF) - before;
        g_samples["cpu/1080p/ours"].push_back(cpu);
        state.SetIterationTime(cpu);
    }
}

void BM_CpuMpv(benchmark::State &state) {
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        QProcess mpv;
        // --gpu-sw: mpv's own window refuses Mesa's software renderer unless told; the video
        // item draws through the same renderer.
        mpv.start("mpv", kLikeTheEngine +
                             QStringList{"--hwdec=no", "--ao=null", "--vo=gpu", "--gpu-sw", "--geometry=1280x720", "--end=30",
                                         "--framedrop=no"} +
                             kScaling + QStringList{g_base + "/1080p.mp4"});
        if (!mpv.waitForFinished(300000) || mpv.exitCode() != 0) {
            std::fprintf(stderr, "mpv: exit %d\n%s\n", mpv.exitCode(), mpv.readAllStandardError().constData());
            state.SkipWithError("mpv failed");
        }
        const double cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
        g_samples["cpu/1080p/mpv"].push_back(cpu);
        state.SetIterationTime(cpu);
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void reportRatios() {
    std::printf("\n%-28s %12s %12s %8s %8s\n", "measure", "ours", "mpv", "ratio", "target");
    for (const char *medium : {"/multi.mp4", "/vod.m3u8"}) {
        const std::string key = std::string("first_frame") + medium;
        const double ours = median(g_samples[key + "/ours"]), mpv = median(g_samples[key + "/mpv"]);
        std::printf("%-28s %9.1f ms %9.1f ms %8.2f %8s   (open to frame alone: %.1f ms)\n", key.c_str(), ours, mpv,
                    mpv > 0 ? ours / mpv : 0, "<= 1.5", median(g_samples[key + "/ours_open"]));
    }
    const double ours = median(g_samples["cpu/1080p/ours"]), mpv = median(g_samples["cpu/1080p/mpv"]);
    std::printf("%-28s %10.2f s %10.2f s %8.2f %8s\n", "cpu/1080p (30 s)", ours, mpv, mpv > 0 ? ours / mpv : 0, "<= 1.2");
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    useOpenGlForVideo();
    QTemporaryDir dir;
    const QString d = dir.path();
    std::printf("Generating media...\n");
    const bool made =
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-f", "lavfi", "-i", "sine=f=440", "-t", "4", "-c:v",
                "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
                d + "/multi.mp4"}) &&
        ffmpeg({"-i", d + "/multi.mp4", "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", d + "/vod.m3u8"}) &&
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "31", "-c:v", "libx264", "-preset", "veryfast",
                "-pix_fmt", "yuv420p", "-movflags", "+faststart", d + "/1080p.mp4"});
    if (!made) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", d});
    static const QRegularExpression port("port (\\d+)");
    QString banner;
    while (server.waitForReadyRead(10000)) {
        banner += QString::fromUtf8(server.readAll());
        if (port.match(banner).hasMatch()) break;
    }
    if (!port.match(banner).hasMatch()) {
        std::fprintf(stderr, "the HTTP server did not start: %s\n", qPrintable(banner));
        return 1;
    }
    g_base = "http://127.0.0.1:" + port.match(banner).captured(1);
    QObject::connect(&server, &QProcess::readyRead, [&] { server.readAll(); });  // its request log

    for (const char *medium : {"/multi.mp4", "/vod.m3u8"}) {
        benchmark::RegisterBenchmark((std::string("first_frame") + medium + "/ours").c_str(), BM_FirstFrameOurs, std::string(medium))
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("first_frame") + medium + "/mpv").c_str(), BM_FirstFrameMpv, std::string(medium))
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("cpu/1080p/ours", BM_CpuOurs)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("cpu/1080p/mpv", BM_CpuMpv)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRatios();
    server.kill();
    server.waitForFinished();
    return 0;
}
