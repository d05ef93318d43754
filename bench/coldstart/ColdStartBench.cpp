// The launched program's cold start to home, from the release executable, under Xvfb, with a
// guest's Xtream account whose catalogue is cached: 50,000 channels, 100,000 movies and 20,000
// series (with their categories) generated as a large panel answers them, read by this program's
// Xtream reader and written into the account's boxes by the sync's own background write. The
// baseline is the same launch with the same account whose cached catalogue holds one movie (with
// the same categories): home then takes the same road to the same movies grid. (With nothing
// cached, home would wait for the panel, and a panel that answers nothing is an error.)
//
// The benchmark runs itself in a world of its own: a D-Bus session with an unlocked
// gnome-keyring (the protected storage the box key and the guest profile live in) and an Xvfb
// display (xvfb-run). Each home (full, small) is a folder of its own; the keyring is shared, so
// both have the same account, box key and guest profile. The panel's port has nothing listening
// during the launches: the background refresh fails at once and writes nothing.
//
// Measured, launches alternated small / full after one untimed launch of each:
//   start        from the start of the process to the first frame that shows home's data: the
//                movies grid, of the large catalogue or of the one movie. The program reports it
//                (BREVLIN_FRAME_REPORT) from the frame that drew it.
//   frame gap    the longest time between two frames from the first frame until then, and in the
//                second after, while the program draws frame after frame: a frame held up by the
//                UI thread. Mesa's software renderer draws on one thread (LP_NUM_THREADS=1), as a
//                GPU would leave the cores to the program.
//   memory       VmRSS and VmHWM of the program a second after home showed its data, against the
//                box files' size on disk and against the small start.
// BREVLIN_COLDSTART_PERF=<file> runs one launch of the full home under perf record instead.
// The box files are in the page cache (they were just written): the program's cold start, not the
// disk's.
//   first sync   the longest hold of the writing thread's event loop (the program's UI thread)
//                while the sync's own background write turns the lists of the panel into the
//                account's boxes, from the lists handed over to the written catalogue, in this
//                process: the full home's write and four more into fresh homes (median of 5).
// Targets: the large catalogue adds at most 300 ms to the small start; no frame gap over 50 ms;
// the memory the catalogue adds < 2x the box files, resident on home and at its peak; no hold of
// the first sync over 50 ms.
// Both homes must show their movies grid on every launch: a launch that shows home's error or
// an empty grid read nothing, and so does a catalogue that was not saved. Then the bench prints
// no figures and exits with 1.

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/library/catalog/CatalogWriter.h"
#include "app/sources/xtream/LenientList.h"
#include "app/sources/xtream/XtreamReaders.h"
#include "bench/xtream/PanelGenerator.h"
#include "bench/RunTask.h"
#include "bench/StallWatch.h"
#include "platform/storage/KeychainProtectedStorage.h"
#include "runner/ProgramIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

using namespace brevlin;
using bench::run;

namespace {

constexpr int kRounds = 9;
constexpr int kFirstSyncs = 5;

// A D-Bus session with gnome-keyring, unlocked with an empty password, and a display, around
// "$0 $@"; the keyring's files live in the world's own folder.
const char *kWorldScript =
    "eval \"$(printf '\\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)\" || true; "
    "export GNOME_KEYRING_CONTROL; "
    "exec xvfb-run -a -s '-screen 0 1920x1080x24' \"$0\" \"$@\"";

QString makeHome(const QString &path) {
    for (const char *sub : {"", "/.local/share", "/.config", "/.cache"}) QDir().mkpath(path + sub);
    return path;
}

void setHomeEnvironment(QProcessEnvironment &env, const QString &home) {
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
}

// Runs this program again inside its world; the world's folder is left behind in `dir`.
int runInWorld(const QTemporaryDir &dir, int argc, char **argv) {
    const QString run = dir.filePath("run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto env = QProcessEnvironment::systemEnvironment();
    setHomeEnvironment(env, makeHome(dir.filePath("keyring")));
    env.insert("XDG_RUNTIME_DIR", run);
    env.insert("BREVLIN_COLDSTART_WORLD", dir.path());
    QStringList args{"--", "bash", "-c", kWorldScript, QCoreApplication::applicationFilePath()};
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("dbus-run-session", args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(-1)) return 1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

QByteArray padded(const std::string &s) {
    QByteArray b;
    b.reserve(qsizetype(s.size()) + qsizetype(simdjson::SIMDJSON_PADDING));
    b.append(s.data(), qsizetype(s.size()));
    return b;
}

QList<MediaCategory> categories(int n, const QString &prefix) {
    QList<MediaCategory> out;
    for (int i = 1; i <= n; ++i) out.append(MediaCategory{QString::number(i), prefix + QString::number(i)});
    return out;
}

// The lists a sync of the generated panel hands to the background write; for `small`, its first
// movie alone, with the same categories.
CatalogLists panelLists(bool small) {
    CatalogLists lists{.liveCategories = QList<MediaCategory>{},
                       .liveStreams = QList<LiveStream>{},
                       .movieCategories = QList<MediaCategory>{},
                       .movies = QList<Movie>{},
                       .series = QList<Series>{},
                       .seriesCategories = QList<MediaCategory>{}};
    lists.liveStreams = parseLenientList(padded(bench::liveList(small ? 0 : 50'000)), &readLiveStreamRecord).value;
    lists.movies = parseLenientList(padded(bench::movieList(small ? 1 : 100'000)), &readMovieRecord).value;
    lists.series = parseLenientList(padded(bench::seriesList(small ? 0 : 20'000)), &readSeriesRecord).value;
    // The generator's category ids: 1..40 live, 1..60 movies, 1..30 series.
    lists.liveCategories = categories(40, "Live ");
    lists.movieCategories = categories(60, "Movies ");
    lists.seriesCategories = categories(30, "Series ");
    return lists;
}

// The guest session with one Xtream account, selected, in the shared keyring.
bool writeGuestProfile(const std::shared_ptr<ProtectedStorage> &storage, const IptvAccount &account) {
    GuestDataService guest(std::make_shared<GuestStore>(storage, systemClock()), std::make_shared<AppLogger>(), [] { return false; });
    return run(guest.startSession()).isSuccess() && run(guest.saveAccount(account)).isSuccess() &&
           run(guest.selectAccount(account.id)).isSuccess();
}

// The home's catalogue boxes, written as the sync writes them. Returns the box folder, or none
// when a list was not saved; `holdMs` gets the longest hold of this thread's event loop meanwhile.
std::optional<QString> writeCatalogue(const std::shared_ptr<ProtectedStorage> &storage, const QString &home, const IptvAccount &account,
                                      const CatalogLists &lists, bool small, double *holdMs = nullptr) {
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    const QString folder = *BoxStorageService::defaultBoxFolder();
    auto service = std::make_shared<BoxStorageService>(storage, std::make_shared<tarn::BoxRegistry>(), std::make_shared<AppLogger>(),
                                                       [folder] { return std::optional(folder); });
    auto cache = std::make_shared<CatalogCache>(service, std::make_shared<AppLogger>());
    CatalogWriter writer(cache);
    bench::StallWatch watch;
    const auto reports = run(writer.runCacheWriteInBackground(account.credentials.accountKey(), lists).get());
    if (holdMs) *holdMs = watch.longestMs();
    std::printf("  %s home:", small ? "small" : "full");
    bool saved = true;
    for (const auto &r : reports) {
        std::printf(" %s %lld%s", qPrintable(r.label), (long long)r.written, r.failed || r.memoryOnly ? " (NOT SAVED)" : "");
        saved = saved && !r.failed && !r.memoryOnly;
    }
    std::printf("\n");
    if (!saved) return std::nullopt;
    return folder;
}

qint64 boxFilesSize(const QString &folder) {
    qint64 total = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList({"*.tarn"}, QDir::Files)) total += f.size();
    return total;
}

long statusKb(qint64 pid, const char *field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Launch {
    bool ok = false;
    double firstFrameMs = 0, shownMs = 0, gapBeforeMs = 0, gapAfterMs = 0;
    long rssKb = 0, hwmKb = 0;
    QString shown;
    int frames = 0;
};

// One launch of the program with `home`, until it reports the frame that showed home's data.
// With `perfFile`, the program runs under perf record (call graphs) into that file.
Launch launch(const QString &home, const QString &perfFile = {}) {
    static const QRegularExpression report(
        "brevlin: frames (\\d+), first at (\\d+), (\\w+) shown at (\\d+), longest gap ([\\d.]+) ms before, ([\\d.]+) ms");
    auto env = QProcessEnvironment::systemEnvironment();
    setHomeEnvironment(env, home);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    env.insert("BREVLIN_FRAME_REPORT", "browseGrid,gridEmpty,homeError");
    // The software renderer on one thread, in place of a GPU: drawing frame after frame on every
    // core would take them from the catalogue's read.
    env.insert("LP_NUM_THREADS", "1");
    env.remove("BREVLIN_TEST_LOG");
    QProcess p;
    p.setProcessEnvironment(env);
    Launch out;
    QByteArray err;
    const qint64 t0 = steadyNs();
    if (perfFile.isEmpty()) p.start(BREVLIN_PROGRAM, QStringList{});
    else p.start("perf", {"record", "--call-graph", "dwarf,32768", "-F", "1000", "-o", perfFile, "--", BREVLIN_PROGRAM});
    if (!p.waitForStarted(10000)) return out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline && p.state() == QProcess::Running) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
        const auto m = report.match(QString::fromUtf8(err));
        if (!m.hasMatch()) continue;
        out.rssKb = statusKb(p.processId(), "VmRSS:");
        out.hwmKb = statusKb(p.processId(), "VmHWM:");
        out.frames = m.captured(1).toInt();
        out.firstFrameMs = double(m.captured(2).toLongLong() - t0) / 1e6;
        out.shown = m.captured(3);
        out.shownMs = double(m.captured(4).toLongLong() - t0) / 1e6;
        out.gapBeforeMs = m.captured(5).toDouble();
        out.gapAfterMs = m.captured(6).toDouble();
        out.ok = out.rssKb > 0;
        break;
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (!out.ok) std::fprintf(stderr, "the launch did not report home:\n%s\n", err.constData());
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Runs {
    std::vector<double> start, firstFrame, gapBefore, gapAfter, rss, hwm, frames;
    QString shown;
    void add(const Launch &l) {
        start.push_back(l.shownMs);
        firstFrame.push_back(l.firstFrameMs);
        gapBefore.push_back(l.gapBeforeMs);
        gapAfter.push_back(l.gapAfterMs);
        rss.push_back(l.rssKb * 1024 / 1e6);
        hwm.push_back(l.hwmKb * 1024 / 1e6);
        frames.push_back(l.frames);
        shown = l.shown;
    }
    double worst(const std::vector<double> &v) const { return *std::max_element(v.begin(), v.end()); }
};

void printRuns(const char *name, const Runs &r) {
    std::printf("  %-5s  home shown (%s) %7.1f ms median [", name, qPrintable(r.shown), median(r.start));
    for (double t : r.start) std::printf(" %.0f", t);
    std::printf(" ]; first frame %.1f ms; longest frame gap %.1f ms before, %.1f ms after (worst %.1f / %.1f);"
                " VmRSS %.1f MB, VmHWM %.1f MB; %.0f frames\n",
                median(r.firstFrame), median(r.gapBefore), median(r.gapAfter), r.worst(r.gapBefore), r.worst(r.gapAfter),
                median(r.rss), median(r.hwm), median(r.frames));
}

int measure() {
    const QString world = qEnvironmentVariable("BREVLIN_COLDSTART_WORLD");
    auto storage = std::make_shared<KeychainProtectedStorage>();
    // Until the keyring holds its bus name and its unlocked default collection, a write would
    // start a second daemon or wait for a prompt.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!run(KeychainProtectedStorage::isStoreOpen()) && std::chrono::steady_clock::now() < until) QThread::msleep(100);

    // A panel address on this machine with nothing listening.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString panel = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    IptvAccount account;
    account.id = QStringLiteral("bench-account");
    account.name = QStringLiteral("Large panel");
    account.credentials = AccountCredentials{"user", "pass", panel, AccountSourceType::xtream};
    account.createdAt = systemClock()->now();
    if (!writeGuestProfile(storage, account)) {
        std::fprintf(stderr, "the guest profile could not be written to the keyring\n");
        return 1;
    }
    std::printf("Guest with one Xtream account (panel %s, not answering during the launches); catalogues written:\n",
                qPrintable(panel));
    const QString smallHome = makeHome(world + "/small"), fullHome = makeHome(world + "/full");
    const CatalogLists fullLists = panelLists(false);
    std::vector<double> holds(1);
    const auto smallFolder = writeCatalogue(storage, smallHome, account, panelLists(true), true);
    const auto fullFolder = writeCatalogue(storage, fullHome, account, fullLists, false, &holds[0]);
    bool saved = smallFolder && fullFolder;
    // More first syncs, each into a home of its own that is dropped after it.
    for (int i = 1; saved && i < kFirstSyncs; ++i) {
        const QString home = makeHome(world + QStringLiteral("/sync%1").arg(i));
        saved = writeCatalogue(storage, home, account, fullLists, false, &holds.emplace_back()).has_value();
        QDir(home).removeRecursively();
    }
    if (!saved) {
        std::printf("a catalogue was not saved; no figures\n");
        return 1;
    }
    const qint64 smallFiles = boxFilesSize(*smallFolder), fullFiles = boxFilesSize(*fullFolder);
    std::printf("  box files: full %.1f MB, small %.1f MB\n", fullFiles / 1e6, smallFiles / 1e6);
    std::fflush(stdout);

    if (!launch(smallHome).ok || !launch(fullHome).ok) return 1;  // untimed: the libraries into the page cache
    // For a profiler: one launch of the full home under perf.
    if (const QString perf = qEnvironmentVariable("BREVLIN_COLDSTART_PERF"); !perf.isEmpty()) {
        const Launch l = launch(fullHome, perf);
        std::printf("Under perf (%s): home shown at %.1f ms, longest frame gap %.1f ms\n", qPrintable(perf), l.shownMs, l.gapBeforeMs);
        return l.ok && l.shown == QLatin1String("browseGrid") ? 0 : 1;
    }
    Runs small, full;
    for (int round = 0; round < kRounds; ++round) {
        const Launch e = launch(smallHome);
        const Launch f = launch(fullHome);
        if (!e.ok || !f.ok) return 1;
        // Both starts are timed to their movies grid; any other screen read nothing.
        if (f.shown != QLatin1String("browseGrid") || e.shown != QLatin1String("browseGrid")) {
            std::printf("the full home showed %s and the small one %s, not their movies grid; no figures\n", qPrintable(f.shown),
                        qPrintable(e.shown));
            return 1;
        }
        small.add(e);
        full.add(f);
    }

    std::printf("\nLaunches of %s, %d of each, alternated (median):\n", BREVLIN_PROGRAM, kRounds);
    printRuns("small", small);
    printRuns("full", full);
    const double added = median(full.start) - median(small.start);
    const auto met = [](bool yes) { return yes ? "met" : "NOT met"; };
    std::printf("\nFigure 1, start to home's data: one movie %.1f ms, full %.1f ms, the catalogue adds %.1f ms (target <= 300 ms: %s)\n",
                median(small.start), median(full.start), added, met(added <= 300));
    std::printf("Figure 2, longest frame gap during home's load (full): %.1f ms median, %.1f ms worst (target <= 50 ms: %s);"
                " in the second after: %.1f ms median, %.1f ms worst\n",
                median(full.gapBefore), full.worst(full.gapBefore), met(full.worst(full.gapBefore) <= 50), median(full.gapAfter),
                full.worst(full.gapAfter));
    std::printf("Figure 4, longest hold of the UI thread during the first sync (%lld items): %.1f ms median [",
                (long long)(fullLists.liveStreams->size() + fullLists.movies->size() + fullLists.series->size()), median(holds));
    for (double h : holds) std::printf(" %.0f", h);
    std::printf(" ] (target <= 50 ms: %s)\n", met(median(holds) <= 50));
    const double files = fullFiles / 1e6;
    const double rssAdded = median(full.rss) - median(small.rss), hwmAdded = median(full.hwm) - median(small.hwm);
    std::printf("Figure 3, memory on home: VmRSS full %.1f MB, small %.1f MB, the catalogue adds %.1f MB = %.2fx the box files"
                " (%.1f MB; target < 2.00x: %s); VmHWM full %.1f MB, small %.1f MB, adds %.1f MB = %.2fx (target < 2.00x: %s); whole"
                " VmRSS %.2fx the box files\n",
                median(full.rss), median(small.rss), rssAdded, rssAdded / files, files, met(rssAdded / files < 2), median(full.hwm),
                median(small.hwm), hwmAdded, hwmAdded / files, met(hwmAdded / files < 2), median(full.rss) / files);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    runner::setProgramIdentity();
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("BREVLIN_COLDSTART_WORLD")) {
        QTemporaryDir dir;
        return runInWorld(dir, argc, argv);
    }
    AppLogger::setStderrEcho(false);
    return measure();
}
