// The player against libmpv alone and against the mpv command-line player (Debian's mpv, the
// same libmpv), on media generated here and served over HTTP on 127.0.0.1 by Python's http.server.
//
// Measured:
//   first_frame/<medium>         a headless MpvEngine, made beforehand: from open() to its first
//                                video frame (playback restarted with a picture of known width),
//                                against the floor (floor_ms): player_first_frame_floor, a minimal
//                                C program over libmpv given the engine's own creation options
//                                (so the same null video and audio outputs, no scripts, no
//                                configuration), from loadfile to the same frame. Median of 10
//                                each, taking turns, for a 4 s MP4 and a 4 s HLS VOD; a new player
//                                each run, the floor's in one process of its own as the engine's
//                                share this one; neither counts a process start. Both sides print
//                                the outputs they used; when these differ the floor bounds other
//                                work, and the bench prints no ratio and exits with 1.
//   cpu/1080p/...                CPU time while a 30 s 1080p H.264 file plays into a 1280x720
//                                window (no hardware decoder under Xvfb):
//     page_controls_shown        the whole player page as the program builds it: the "player"
//     page_controls_hidden       route's own builder (the program's registrations) over an Xtream
//                                account whose movie link is served here, its page, controller and
//                                engine with the program's stream options, PlayerScreen.qml in
//                                the frame's navigator, the controls pinned on screen or hidden
//     engine_item                the engine drawn through MpvVideoItem alone
//     mpv                        `mpv --vo=gpu --gpu-sw`, the same window and scaling options
//   cpu/1080p_headless/...       the same 30 s without a picture: a headless MpvEngine against
//                                `mpv --vo=null`
// Both sides draw every frame (framedrop off): a player that falls behind and drops frames would
// otherwise spend less for showing less. Beside the CPU rows, how many frames the window drew for
// the 900 of the file: more means the window drew over pictures that had not changed.
// Targets: first frame within 1.2x of the floor, the page's CPU within 1.2x of mpv. A row whose
// side failed prints no ratio, and the bench then exits with 1.
// Needs a display with OpenGL: xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/player/player_bench

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/BoxValueCodec.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/boxstore/storage/PreferenceStore.h"
#include "app/core/AppLogger.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/core/ServiceLocator.h"
#include "app/core/seams/ProtectedStorage.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RouteOverlay.h"
#include "app/frame/shell/LocaleRebuildScope.h"
#include "app/player/engine/MpvEngine.h"
#include "app/player/engine/MpvVideoItem.h"
#include "app/library/accounts/AccountUseCases.h"
#include "app/library/accounts/AccountsRepository.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/catalog/ContentRepository.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerPage.h"
#include "app/player/page/PlayerRegistrations.h"
#include "bench/RunTask.h"
#include "tests/player/RouteWindow.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
#include <set>
#include <string>
#include <vector>

using namespace brevlin;
using bench::run;

namespace {

QString g_base;  // http://127.0.0.1:<port>
std::map<std::string, std::vector<double>> g_samples;
// The video and audio outputs each side of a first-frame row used ("vo ao"), by its key.
std::map<std::string, std::string> g_outputs;
// The keys whose runs failed: they give no figure, and their rows no ratio.
std::set<std::string> g_failed;

void fail(benchmark::State &state, const std::string &key, const char *why) {
    g_failed.insert(key);
    state.SkipWithError(why);
}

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

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

// One run of a headless engine, made beforehand: milliseconds from open() to its first video
// frame, or 0 when none came; the video and audio outputs it used go to `outputs`.
double engineFirstFrame(const QString &url, std::string &outputs) {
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
    run(std::move(opening));
    if (ms > 0) {
        const auto name = [](std::optional<QString> v) { return v && !v->isEmpty() ? v->toStdString() : std::string("-"); };
        outputs = name(run(engine->readProperty("current-vo"))) + ' ' + name(run(engine->readProperty("current-ao")));
    }
    engine->dispose();
    return ms;
}

QString floorProgram() { return QCoreApplication::applicationDirPath() + "/player_first_frame_floor"; }

// The floor's process, given the headless engine's creation options in its order, so that it
// opens what the engine opens and no more; it makes one new player and run for each line it is
// sent. Its runs share one process as the engine's share this one: the first run pays on both
// sides for what libmpv sets up once in a process, the others find it done.
class FloorRuns {
public:
    explicit FloorRuns(const QString &url) {
        QStringList args{url};
        for (const auto &[name, value] : MpvEngine::creationOptions({.headless = true})) args << name + '=' + value;
        m_process.start(floorProgram(), args);
    }
    ~FloorRuns() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Milliseconds to the first frame, or 0 when the floor gave none; its outputs go to `outputs`.
    double next(std::string &outputs) {
        m_process.write("\n");
        while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
        }
        const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
        bool ok = false;
        const double ms = fields.size() == 3 ? fields[0].toDouble(&ok) : 0;
        if (!ok) {
            std::fprintf(stderr, "floor: %s\n", m_process.readAllStandardError().constData());
            return 0;
        }
        outputs = (fields[1] + ' ' + fields[2]).toStdString();
        return ms;
    }

private:
    QProcess m_process;
};

// The engine and the floor take turns, run by run (which goes first alternates too), so that
// both see the same machine from moment to moment; the engine's time is the row's.
void BM_FirstFrame(benchmark::State &state, std::string medium) {
    const std::string key = "first_frame" + medium;
    const QString url = g_base + QString::fromStdString(medium);
    FloorRuns floor(url);
    int turn = 0;
    for (auto _ : state) {
        double engine = 0, bare = 0;
        const auto runEngine = [&] { engine = engineFirstFrame(url, g_outputs[key + "/engine"]); };
        const auto runFloor = [&] { bare = floor.next(g_outputs[key + "/floor"]); };
        if (turn++ % 2) runFloor(), runEngine();
        else runEngine(), runFloor();
        if (engine == 0) fail(state, key + "/engine", "no first frame");
        if (bare == 0) fail(state, key + "/floor", "the floor program gave no figure");
        if (engine == 0 || bare == 0) break;
        g_samples[key + "/engine"].push_back(engine);
        g_samples[key + "/floor"].push_back(bare);
        state.SetIterationTime(engine / 1000);
    }
    state.counters["floor_ms"] = median(g_samples[key + "/floor"]);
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
    if (g_failed.count(key)) return;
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
            if (!waitUntil([&] { return ready; }, 15000)) fail(state, "cpu/1080p/engine_item", "the view never took the output");
            vo.stop();
            if (!playToEnd(*engine, &window, "engine_item")) fail(state, "cpu/1080p/engine_item", "did not reach the end");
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
        if (!playToEnd(*engine)) fail(state, "cpu/1080p_headless/engine", "did not reach the end");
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
            fail(state, key, "mpv failed");
        }
        record(state, key, cpuSeconds(RUSAGE_CHILDREN) - before);
    }
}

// --gpu-sw: mpv's own window refuses Mesa's software renderer unless told; the video item draws
// through the same renderer.
void BM_CpuMpv(benchmark::State &state) { runMpv(state, {"--vo=gpu", "--gpu-sw", "--geometry=1280x720"}, "cpu/1080p/mpv"); }
void BM_CpuMpvNull(benchmark::State &state) { runMpv(state, {"--vo=null"}, "cpu/1080p_headless/mpv"); }

// ---- the whole player page --------------------------------------------------------------------------

// The movie's id and the account's credentials: the program asks the panel for
// <server>/movie/<user>/<password>/<id>.mp4, which the media folder holds.
constexpr const char *kMovieId = "21";
constexpr const char *kUser = "bench", *kPassword = "bench";

// The "player" route as the program builds it: the player's own registrations bind the route's
// page (a new controller over a new libmpv engine, with the program's stream options) over the
// program's account and stream-link use cases, the stored player settings and track choices in
// boxes of a temporary folder.
struct PageRig {
    PageRig() {
        FlavorConfig::initialize();
        translations = test::usEnglish(QStringLiteral(BREVLIN_SOURCE_TREE));
        qml = test::programQml();
        scope = std::make_unique<LocaleRebuildScope>(*translations, *qml);
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        fillRegistry();
        registerPlayerScreens(registry, *router);
        host = registry.resolve<PlayerHost>();
        QString error;
        window = test::openRouteWindow(*qml, *router, *dialogs, *toasts, *registry.resolve<RouteOverlay>(), error);
        if (!window) std::fprintf(stderr, "the window did not load: %s\n", qPrintable(error));
        spin(200);
    }
    ~PageRig() {
        if (host) run(host->releaseActivePlayer());
        window.reset();
        spin(300);
    }

    void fillRegistry() {
        registry.registerInstance<AppLogger>(logger);
        registry.registerInstance<ToastHost>(toasts);
        registry.registerInstance<DialogPresenter>(dialogs);
        registry.registerInstance<Translations>(translations);
        auto storage = std::make_shared<MemoryProtectedStorage>();
        auto boxes = std::make_shared<BoxStorageService>(storage, std::make_shared<tarn::BoxRegistry>(), logger,
                                                         [path = boxFolder.path()] { return std::optional(path); });
        registry.registerInstance<BoxStorageService>(boxes);
        registry.registerInstance<PreferenceStore<PlayerSettings>>(
            std::make_shared<PreferenceStore<PlayerSettings>>(PlayerSettings::kBoxName, boxes, registry));
        registerJsonFactory<PlayerSettings>(registry, PlayerSettings::fromJson);
        // A guest with one Xtream account, selected, whose panel is the bench's HTTP server.
        IptvAccount account;
        account.id = QStringLiteral("bench");
        account.name = QStringLiteral("Panel");
        account.credentials = AccountCredentials{kUser, kPassword, g_base, AccountSourceType::xtream};
        account.createdAt = systemClock()->now();
        auto guests = std::make_shared<GuestDataService>(std::make_shared<GuestStore>(storage, systemClock()), logger, [] { return false; });
        if (!run(guests->startSession()) || !run(guests->saveAccount(account)) || !run(guests->selectAccount(account.id)))
            std::fprintf(stderr, "the guest's account could not be stored\n");
        registry.registerInstance<GuestDataService>(guests);
        auto accounts = std::make_shared<AccountsRepository>(nullptr, nullptr, std::make_shared<GuestAccountsOverService>(guests), logger,
                                                             [] { return std::optional<QString>(); });
        registry.registerInstance<LoadActiveAccount>(std::make_shared<LoadActiveAccount>(accounts, logger));
        ContentRepository::Services content;
        content.logger = logger;
        registry.registerInstance<GetStreamSource>(std::make_shared<GetStreamSource>(std::make_shared<ContentRepository>(content), logger));
    }

    PlayerPage *currentPage() const {
        const auto &stack = router->stack();
        return !stack.empty() && stack.back() ? qobject_cast<PlayerPage *>(stack.back()->controller()) : nullptr;
    }

    // Plays the movie to its end; false when it never did.
    bool play(bool controlsShown) {
        PlayerPageParams params;
        params.contentType = StreamType::movie;
        params.title = QStringLiteral("Test Pattern");
        params.items = {PlaybackItem{.id = kMovieId, .title = "Test Pattern", .containerExtension = "mp4"}.toVariantMap()};
        router->pushNamed(routes::player, std::move(params));
        QPointer<PlayerPage> page;
        if (!waitUntil([&] { return (page = currentPage()) && page->playerController(); }, 10000)) return false;
        PlayerController *c = page->playerController();
        // Every frame drawn, as mpv is told: a player that falls behind would spend less for
        // showing less.
        run(c->engine()->setProperty(QStringLiteral("framedrop"), EngineValue(QStringLiteral("no"))));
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
                return c->state().completed || !page->errorMessage().isEmpty();
            },
            300000, 50);
        const bool completed = ended && page && page->playerController() && page->errorMessage().isEmpty() && c->state().completed;
        if (page && !page->errorMessage().isEmpty()) std::fprintf(stderr, "the page failed: %s\n", qPrintable(page->errorMessage()));
        router->popIfPossible();
        // The page closes its controller and then lets the engine go.
        spin(800);
        return completed;
    }

    std::shared_ptr<AppLogger> logger = std::make_shared<AppLogger>();
    QTemporaryDir boxFolder;
    ServiceLocator registry;
    std::shared_ptr<Translations> translations;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<LocaleRebuildScope> scope;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<PlayerHost> host;
    std::unique_ptr<QQuickWindow> window;
};

PageRig *g_rig = nullptr;

void BM_CpuPage(benchmark::State &state, bool controlsShown) {
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        FrameCount drawn(g_rig->window.get());
        const std::string which = controlsShown ? "page_controls_shown" : "page_controls_hidden";
        if (!g_rig->play(controlsShown)) fail(state, "cpu/1080p/" + which, "the page did not play to the end");
        record(state, "cpu/1080p/" + which, cpuSeconds(RUSAGE_SELF) - before);
        g_samples["frames/1080p/" + which].push_back(drawn.frames.load());
    }
}

// Prints each ratio with its target and whether it is met; false when a side of a row failed or
// has no figure, or when a first frame's floor opened other outputs than the engine did. A row
// left out of the run (a benchmark filter) is left out here.
bool reportRatios() {
    bool complete = true;
    std::printf("\n%-40s %12s %12s %8s %8s\n", "measure", "ours", "baseline", "ratio", "target");
    auto ran = [](const std::string &key) { return g_failed.count(key) || !g_samples[key].empty(); };
    auto row = [&](const std::string &name, const std::string &ours, const std::string &base, const char *unit, double scale,
                   double target) {
        if (!ran(ours) && !ran(base)) return;
        const double o = median(g_samples[ours]), b = median(g_samples[base]);
        if (g_failed.count(ours) || g_failed.count(base) || o == 0 || b == 0) {
            std::printf("%-40s no ratio: %s failed or has no figure\n", name.c_str(), o == 0 || g_failed.count(ours) ? "ours" : "the baseline");
            complete = false;
            return;
        }
        std::printf("%-40s %9.2f %-2s %9.2f %-2s %8.2f %5s%.1f %s\n", name.c_str(), o * scale, unit, b * scale, unit, o / b, "<= ",
                    target, o / b <= target ? "met" : "NOT met");
    };
    for (const char *medium : kMedia) {
        const std::string key = std::string("first_frame") + medium;
        if (!ran(key + "/engine") && !ran(key + "/floor")) continue;
        const std::string engine = g_outputs[key + "/engine"], floor = g_outputs[key + "/floor"];
        std::printf("%s outputs (video audio): engine %s, floor %s\n", key.c_str(), engine.empty() ? "none" : engine.c_str(),
                    floor.empty() ? "none" : floor.c_str());
        if (engine.empty() || engine != floor) {
            std::printf("%-40s no ratio: the floor did not open the engine's outputs\n", (key + " (engine / floor)").c_str());
            complete = false;
            continue;
        }
        row(key + " (engine / floor)", key + "/engine", key + "/floor", "ms", 1, 1.2);
    }
    row("cpu/1080p page, controls shown / mpv", "cpu/1080p/page_controls_shown", "cpu/1080p/mpv", "s", 1, 1.2);
    row("cpu/1080p page, controls hidden / mpv", "cpu/1080p/page_controls_hidden", "cpu/1080p/mpv", "s", 1, 1.2);
    row("cpu/1080p engine+item / mpv", "cpu/1080p/engine_item", "cpu/1080p/mpv", "s", 1, 1.2);
    row("cpu/1080p headless / mpv --vo=null", "cpu/1080p_headless/engine", "cpu/1080p_headless/mpv", "s", 1, 1.2);
    for (const char *which : {"page_controls_shown", "page_controls_hidden", "engine_item"}) {
        const auto &n = g_samples[std::string("frames/1080p/") + which];
        if (!n.empty()) std::printf("frames drawn, %-29s %9.0f    (the file has 900)\n", which, median(n));
    }
    return complete;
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
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "30", "-c:v", "libx264", "-preset", "veryfast",
                "-pix_fmt", "yuv420p", "-movflags", "+faststart", d + "/1080p.mp4"}) &&
        // Where the page's Xtream account finds the movie.
        QDir().mkpath(QStringLiteral("%1/movie/%2/%3").arg(d, kUser, kPassword)) &&
        QFile::link(d + "/1080p.mp4", QStringLiteral("%1/movie/%2/%3/%4.mp4").arg(d, kUser, kPassword, kMovieId));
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

    for (const char *medium : kMedia)
        benchmark::RegisterBenchmark((std::string("first_frame") + medium).c_str(), BM_FirstFrame, std::string(medium))
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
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
    const bool complete = reportRatios();
    g_rig = nullptr;
    server.kill();
    server.waitForFinished();
    return complete ? 0 : 1;
}
