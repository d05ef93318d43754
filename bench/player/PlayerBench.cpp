// The player against libmpv alone and against the mpv command-line player (Debian's mpv, the
// same libmpv), on media generated here and served over HTTP on 127.0.0.1 by Python's http.server.
//
// Measured:
//   first_frame/<medium>/engine  a headless MpvEngine, made beforehand: from open() to its first
//                                video frame (playback restarted with a picture of known width)
//   first_frame/<medium>/floor   player_first_frame_floor, a minimal C program over libmpv with
//                                libmpv's defaults: from loadfile to the same frame
//                                (median of 10 each, for a 4 s MP4 and a 4 s HLS VOD; a new
//                                player each run, the floor's in a process of its own; neither
//                                counts a process start)
//   cpu/1080p/...                CPU time while 30 s of a 1080p H.264 file play with software
//                                decoding into a 1280x720 window:
//     page_controls_shown        the whole player page: the "player" route's PlayerPage with its
//     page_controls_hidden       controller and engine, PlayerScreen.qml in the frame's navigator,
//                                the controls pinned on screen or hidden throughout
//     engine_item                the engine drawn through MpvVideoItem alone
//     mpv                        `mpv --vo=gpu --gpu-sw`, the same window and scaling options
//   cpu/1080p_headless/...       the same 30 s without a picture: a headless MpvEngine against
//                                `mpv --vo=null`
// Both sides draw every frame (framedrop off): a player that falls behind and drops frames would
// otherwise spend less for showing less. Beside the CPU rows, how many frames the window drew for
// the 900 of the file: more means the window drew over pictures that had not changed.
// Targets: first frame within 1.2x of the floor, the page's CPU within 1.2x of mpv.
// Needs a display with OpenGL: xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/player/player_bench

#include "app/core/AppLogger.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/shell/LocaleRebuildScope.h"
#include "app/player/engine/MpvEngine.h"
#include "app/player/engine/MpvVideoItem.h"
#include "app/player/page/PlayerPage.h"
#include "bench/RunTask.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace brevlin;
using bench::run;

namespace {

QString g_base;  // http://127.0.0.1:<port>
std::map<std::string, std::vector<double>> g_samples;

// What the engine turns off at creation (no scripts, no downloader hook, no on-screen controller),
// so both sides do the same work; mpv's scripts alone add about half a second to each start.
const QStringList kLikeTheEngine{"--no-config", "--really-quiet", "--ytdl=no", "--load-scripts=no", "--osc=no"};

const QStringList kScaling{"--scale=bilinear",         "--dscale=bilinear",          "--dither=no",
                           "--correct-downscaling=no", "--linear-downscaling=no",    "--sigmoid-upscaling=no",
                           "--hdr-compute-peak=no"};

const char *kMedia[] = {"/multi.mp4", "/vod.m3u8"};

bool ffmpeg(const QStringList &args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Spins the event loop until `done` holds, or the deadline passes; checked every `pollMs`.
template <typename F>
bool waitUntil(F done, int deadlineMs, int pollMs = 20) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(pollMs);
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The options both sides of a 30 s run set: every frame drawn, no sound device, 30 s. libmpv
// takes its calls in order, so options sent before an open apply to it without being awaited.
void setPlayOptions(MpvEngine &engine, bool softwareDecoding, bool await = true) {
    std::vector<std::pair<const char *, const char *>> options{{"ao", "null"}, {"end", "30"}, {"framedrop", "no"}};
    if (softwareDecoding) options.push_back({"hwdec", "no"});
    for (const auto &[name, value] : options) {
        auto set = engine.setProperty(name, EngineValue(QString::fromLatin1(value)));
        if (await) run(std::move(set));
        else [](QCoro::Task<Result<Unit>> t) -> QCoro::Task<void> { co_await t; }(std::move(set));
    }
}

// ---- first frame ----------------------------------------------------------------------------------

void BM_FirstFrameEngine(benchmark::State &state, std::string medium) {
    const QString url = g_base + QString::fromStdString(medium);
    for (auto _ : state) {
        auto engine = std::move(MpvEngine::create({.headless = true})).value();
        QEventLoop loop;
        bool opened = false, restarted = false;
        int width = 0;
        QElapsedTimer fromOpen;
        double ms = 0;
        // Stopped in the event itself, so no polling interval adds to the figure.
        auto check = [&] {
            if (ms == 0 && restarted && width > 0) {
                ms = fromOpen.nsecsElapsed() / 1e6;
                loop.quit();
            }
        };
        auto s1 = engine->events().buffering.listen([&](bool b) {
            if (b) opened = true;
            else if (opened) restarted = true;
            check();
        });
        auto s2 = engine->events().videoWidth.listen([&](int w) {
            width = w;
            check();
        });
        fromOpen.start();
        auto opening = engine->open(url, {});
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        if (ms == 0) loop.exec();
        if (ms == 0) state.SkipWithError("no first frame");
        run(std::move(opening));
        engine->dispose();
        engine.reset();
        g_samples["first_frame" + medium + "/engine"].push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

QString floorProgram() { return QCoreApplication::applicationDirPath() + "/player_first_frame_floor"; }

// A process for each run: libmpv does not come back from a second player made in the process
// after the first was destroyed (it waits on its window system forever), and a fresh process
// carries nothing over from the run before.
void BM_FirstFrameFloor(benchmark::State &state, std::string medium) {
    const QStringList args{QStringLiteral("1"), g_base + QString::fromStdString(medium)};
    for (auto _ : state) {
        QProcess floor;
        floor.start(floorProgram(), args);
        const bool finished = floor.waitForFinished(60000);
        bool ok = false;
        const double ms = QString::fromLatin1(floor.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (!finished || floor.exitCode() != 0 || !ok) {
            std::fprintf(stderr, "floor: %s\n", floor.readAllStandardError().constData());
            state.SkipWithError("the floor program gave no figure");
            break;
        }
        g_samples["first_frame" + medium + "/floor"].push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

// ---- CPU while playing ------------------------------------------------------------------------------

// Plays the 1080p file to its end; false when it never got there. With BREVLIN_BENCH_SHOTS set,
// a picture of the window 10 s in goes there under the given name.
bool playToEnd(MpvEngine &engine, QQuickWindow *window = nullptr, const char *name = nullptr) {
    setPlayOptions(engine, true);
    bool completed = false;
    auto sub = engine.events().completed.listen([&](bool c) { completed = completed || c; });
    int64_t position = 0;
    auto at = engine.events().position.listen([&](int64_t p) { position = p; });
    run(engine.open(g_base + "/1080p.mp4", {}));
    const QString shots = qEnvironmentVariable("BREVLIN_BENCH_SHOTS");
    bool shot = shots.isEmpty() || !window;
    return waitUntil(
        [&] {
            if (!shot && position >= 10 * 1000000LL) {
                shot = true;
                window->grabWindow().save(shots + "/" + name + ".png");
            }
            return completed;
        },
        300000);
}

void record(benchmark::State &state, const std::string &key, double cpu) {
    g_samples[key].push_back(cpu);
    state.SetIterationTime(cpu);
}

// Counts the frames a window draws while it lives (on its render thread).
struct FrameCount {
    explicit FrameCount(QQuickWindow *w) : connection(QObject::connect(w, &QQuickWindow::frameSwapped, [this] { ++frames; })) {}
    ~FrameCount() { QObject::disconnect(connection); }
    std::atomic<int> frames = 0;
    QMetaObject::Connection connection;
};

void BM_CpuEngineItem(benchmark::State &state) {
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
            FrameCount drawn(&window);
            bool ready = false;
            QTimer vo;
            QObject::connect(&vo, &QTimer::timeout, [&] {
                if (!ready) ready = run(engine->readProperty("vo")).value_or("") == "libmpv";
            });
            vo.start(20);
            if (!waitUntil([&] { return ready; }, 15000)) state.SkipWithError("the view never took the output");
            vo.stop();
            if (!playToEnd(*engine, &window, "engine_item")) state.SkipWithError("did not reach the end");
            g_samples["frames/1080p/engine_item"].push_back(drawn.frames.load());
        }
        engine->dispose();
        engine.reset();
        record(state, "cpu/1080p/engine_item", cpuSeconds(RUSAGE_SELF) - before);
    }
}

void BM_CpuHeadless(benchmark::State &state) {
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        auto engine = std::move(MpvEngine::create({.headless = true})).value();
        if (!playToEnd(*engine)) state.SkipWithError("did not reach the end");
        engine->dispose();
        engine.reset();
        record(state, "cpu/1080p_headless/engine", cpuSeconds(RUSAGE_SELF) - before);
    }
}

void runMpv(benchmark::State &state, const QStringList &output, const std::string &key) {
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        QProcess mpv;
        mpv.start("mpv", kLikeTheEngine + QStringList{"--hwdec=no", "--ao=null", "--end=30", "--framedrop=no"} + output + kScaling +
                             QStringList{g_base + "/1080p.mp4"});
        if (!mpv.waitForFinished(300000) || mpv.exitCode() != 0) {
            std::fprintf(stderr, "mpv: exit %d\n%s\n", mpv.exitCode(), mpv.readAllStandardError().constData());
            state.SkipWithError("mpv failed");
        }
        record(state, key, cpuSeconds(RUSAGE_CHILDREN) - before);
    }
}

// --gpu-sw: mpv's own window refuses Mesa's software renderer unless told; the video item draws
// through the same renderer.
void BM_CpuMpv(benchmark::State &state) { runMpv(state, {"--vo=gpu", "--gpu-sw", "--geometry=1280x720"}, "cpu/1080p/mpv"); }
void BM_CpuMpvNull(benchmark::State &state) { runMpv(state, {"--vo=null"}, "cpu/1080p_headless/mpv"); }

// ---- the whole player page --------------------------------------------------------------------------

class MemoryLocale final : public LocaleStore {
public:
    std::optional<QString> readLocale() const override { return QStringLiteral("en_US"); }
    void writeLocale(const QString &) override {}
};

// The window the program shows its routes in: the navigator with the dialog and toast layers.
const char *kWindow = R"(
import QtQuick
import QtQuick.Window
import Brevlin.Frame
Window {
    id: root
    required property AppRouter router
    required property DialogPresenter dialogs
    required property ToastHost toasts
    width: 1280; height: 720; visible: true; color: "black"
    AppNavigator { anchors.fill: parent; router: root.router }
    DialogLayer { presenter: root.dialogs }
    ToastLayer { host: root.toasts }
}
)";

// The "player" route's page as the program makes it: a new controller over a new libmpv engine,
// the page's screen and its video surface; the account and the stream link are fixed here.
struct PageRig {
    PageRig() {
        FlavorConfig::initialize();
        translations = std::make_shared<Translations>(QStringLiteral(BREVLIN_SOURCE_TREE "/assets/translations"),
                                                      std::make_shared<MemoryLocale>());
        translations->start(QStringLiteral("en_US"));
        qml = std::make_unique<QQmlEngine>();
        qml->addImportPath(QStringLiteral("qrc:/qt/qml"));
        scope = std::make_unique<LocaleRebuildScope>(*translations, *qml);
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        router->bindScreen(routes::player, {QUrl("qrc:/qt/qml/Brevlin/Player/qml/PlayerScreen.qml"),
                                            [this]() -> std::shared_ptr<ScreenController> { return makePage(); }});
        QQmlComponent component(qml.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/player_bench/Window.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{"router", QVariant::fromValue(router.get())}, {"dialogs", QVariant::fromValue(dialogs.get())},
             {"toasts", QVariant::fromValue(toasts.get())}})));
        if (!window) std::fprintf(stderr, "the window did not load: %s\n", qPrintable(component.errorString()));
        spin(200);
    }

    std::shared_ptr<ScreenController> makePage() {
        PlayerPageDeps d;
        d.logger = logger;
        d.router = router;
        d.createSession = [tr = translations]() -> PlayerSession {
            auto made = MpvEngine::create();
            if (!made) return {};
            std::shared_ptr<MpvEngine> e(std::move(made).value().release());
            setPlayOptions(*e, false, false);
            auto c = std::make_shared<PlayerController>(PlayerControllerDeps{
                .engine = e, .localize = [tr](const QString &k) { return tr->text(k); }, .deviceLanguage = "en"});
            return {c, e, e.get()};
        };
        d.activeAccount = []() -> QCoro::Task<std::optional<IptvAccount>> {
            IptvAccount a;
            a.id = QStringLiteral("bench");
            co_return a;
        };
        d.streamLink = [](StreamLinkRequest r) -> QCoro::Task<Result<StreamLink>> {
            StreamLink l;
            l.url = g_base + "/" + r.streamId;
            co_return Result<StreamLink>::success(l);
        };
        d.subtitles = std::make_shared<SubtitleOverlayController>(nullptr, nullptr);
        d.settings = settings;
        d.toasts = toasts;
        d.dialogs = dialogs;
        d.localize = [tr = translations](const QString &k, const QVariantMap &a) {
            std::unordered_map<QString, QString> args;
            for (auto it = a.begin(); it != a.end(); ++it) args.emplace(it.key(), it.value().toString());
            return tr->text(k, args);
        };
        auto p = std::make_shared<PlayerPage>(std::move(d));
        page = p.get();
        return p;
    }

    // Plays the movie to its end; false when it never did.
    bool play(bool controlsShown) {
        PlayerPageParams params;
        params.contentType = StreamType::movie;
        params.title = QStringLiteral("Test Pattern");
        params.items = {PlaybackItem{.id = "1080p.mp4", .title = "Test Pattern", .containerExtension = "mp4"}.toVariantMap()};
        router->pushNamed(routes::player, std::move(params));
        if (!waitUntil([&] { return page && page->playerController(); }, 10000)) return false;
        PlayerController *c = page->playerController();
        if (controlsShown) c->pinControls();
        // With BREVLIN_BENCH_SHOTS set, one picture of the page 10 s in goes there, to look at.
        const QString shots = qEnvironmentVariable("BREVLIN_BENCH_SHOTS");
        bool shot = shots.isEmpty();
        const bool ended = waitUntil(
            [&] {
                if (!page || !page->playerController()) return true;
                // Whatever shows them (the start of playback among others), they stay hidden.
                if (!controlsShown && c->state().controlsVisible && c->state().playing) c->setControlsVisible(false);
                if (!shot && c->state().position >= 10 * 1000000LL) {
                    shot = true;
                    window->grabWindow().save(shots + (controlsShown ? "/page_controls_shown.png" : "/page_controls_hidden.png"));
                }
                return c->state().completed;
            },
            300000, 50);
        router->popIfPossible();
        // The page closes its controller and then lets the engine go.
        spin(800);
        return ended;
    }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<Translations> translations;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<LocaleRebuildScope> scope;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<PlayerSettingsHolder> settings = std::make_shared<PlayerSettingsHolder>(nullptr, nullptr);
    std::unique_ptr<QQuickWindow> window;
    QPointer<PlayerPage> page;
};

PageRig *g_rig = nullptr;

void BM_CpuPage(benchmark::State &state, bool controlsShown) {
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        FrameCount drawn(g_rig->window.get());
        if (!g_rig->play(controlsShown)) state.SkipWithError("the page did not play to the end");
        const std::string which = controlsShown ? "page_controls_shown" : "page_controls_hidden";
        record(state, "cpu/1080p/" + which, cpuSeconds(RUSAGE_SELF) - before);
        g_samples["frames/1080p/" + which].push_back(drawn.frames.load());
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void reportRatios() {
    std::printf("\n%-40s %12s %12s %8s %8s\n", "measure", "ours", "baseline", "ratio", "target");
    auto row = [](const std::string &name, const std::string &ours, const std::string &base, const char *unit, double scale,
                  const char *target) {
        const double o = median(g_samples[ours]), b = median(g_samples[base]);
        if (o == 0 || b == 0) return;
        std::printf("%-40s %9.2f %-2s %9.2f %-2s %8.2f %8s\n", name.c_str(), o * scale, unit, b * scale, unit, o / b, target);
    };
    for (const char *medium : kMedia) {
        const std::string key = std::string("first_frame") + medium;
        row(key + " (engine / floor)", key + "/engine", key + "/floor", "ms", 1, "<= 1.2");
    }
    row("cpu/1080p page, controls shown / mpv", "cpu/1080p/page_controls_shown", "cpu/1080p/mpv", "s", 1, "<= 1.2");
    row("cpu/1080p page, controls hidden / mpv", "cpu/1080p/page_controls_hidden", "cpu/1080p/mpv", "s", 1, "<= 1.2");
    row("cpu/1080p engine+item / mpv", "cpu/1080p/engine_item", "cpu/1080p/mpv", "s", 1, "<= 1.2");
    row("cpu/1080p headless / mpv --vo=null", "cpu/1080p_headless/engine", "cpu/1080p_headless/mpv", "s", 1, "<= 1.2");
    for (const char *which : {"page_controls_shown", "page_controls_hidden", "engine_item"}) {
        const auto &n = g_samples[std::string("frames/1080p/") + which];
        if (!n.empty()) std::printf("frames drawn, %-29s %9.0f    (the file has 900)\n", which, median(n));
    }
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    useOpenGlForVideo();
    AppLogger::setStderrEcho(false);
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

    PageRig rig;
    if (!rig.window) return 1;
    g_rig = &rig;

    for (const char *medium : kMedia) {
        benchmark::RegisterBenchmark((std::string("first_frame") + medium + "/engine").c_str(), BM_FirstFrameEngine, std::string(medium))
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("first_frame") + medium + "/floor").c_str(), BM_FirstFrameFloor, std::string(medium))
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    }
    auto cpu = [](const char *name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    };
    cpu("cpu/1080p/mpv", BM_CpuMpv);
    cpu("cpu/1080p/page_controls_shown", [](benchmark::State &s) { BM_CpuPage(s, true); });
    cpu("cpu/1080p/page_controls_hidden", [](benchmark::State &s) { BM_CpuPage(s, false); });
    cpu("cpu/1080p/engine_item", BM_CpuEngineItem);
    cpu("cpu/1080p_headless/mpv", BM_CpuMpvNull);
    cpu("cpu/1080p_headless/engine", BM_CpuHeadless);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRatios();
    g_rig = nullptr;
    server.kill();
    server.waitForFinished();
    return 0;
}
