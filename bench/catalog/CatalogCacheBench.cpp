// The catalogue cache of a large account: 50,000 channels, 100,000 movies and 20,000 series,
// read from a generated panel answer by this program's Xtream reader and written through the
// sync's background write into encrypted boxes in a temporary folder.
//
// Measured, each against its baseline in the same run:
//   parse/panel          the three list bodies read into records by the Xtream reader, side by
//                        side on workers as the sync reads them (the baseline of the cold read)
//   read/cold            a cold start's read of the whole cached catalogue: every box opened and
//                        decrypted, every entry decoded into records (the six cached reads at
//                        once), which is what home waits for before it shows its first screen
//   home/first           a cold start's home up to its first screen: the home route's content
//                        controller over the read in steps (categories and movies first), and
//                        the movies page's controller (the section home opens on) with its rows
//                        sorted, as the program composes them; home/whole the same start until
//                        the series and channels are in too
//   read/files           the box files' bytes read from disk (the page cache)
//   floor                what no reader of these files can skip: the box files read, every
//                        frame's checksum checked and its value decrypted, and its JSON parsed by
//                        a bare simdjson parse (no records made), in one pass on the threads this
//                        process may run on
//   stall                the longest time the reading thread's event loop (the UI thread in the
//                        program) did not turn during the cold read; likewise the writing
//                        thread's during the first sync
//   sync/full            the movie list written whole into empty boxes (the baseline)
//   sync/incremental     the same list with 1% of its movies changed, written by difference
//   fresh sync           both syncs again, each in a fresh process of this program (a user's
//                        start: the boxes opened by home's read of the movies, untimed, then the
//                        one write timed), full and incremental alternated; the sync target is
//                        held on these figures
// Parse, read and file reads are alternated round by round, so a drift of the machine's load
// touches all of them alike. Also the resident memory after the cold read (records kept, as home
// keeps them) and its peak, against the box files' size.
// Then the scale: the generator's catalogue at 17,000, 170,000 and 500,000 items, each converted
// from the panel's bodies, synced into empty boxes, synced again unchanged, read cold and
// searched; the cost per item at each size, and of 500,000 against 170,000.
// Targets: cold read within 1.5x the floor and at least 0.8x the panel parse's speed, home's
// first screen within 1.5x the floor, no stall of 50 ms or more, memory < 2x the box files,
// incremental sync >= 10x faster than the full one, and each cost per item at 500,000 within 1.2x
// of that at 170,000 (conversion, first sync, cold read, search).
// A read that fails or comes back short, a home that settles on its error, a write that is not
// saved or a fresh child that fails: the bench prints no ratio for it and exits with 1.

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/Crc32.h"
#include "app/browse/BrowseController.h"
#include "app/browse/SearchIndex.h"
#include "app/core/seams/ProtectedStorage.h"
#include "app/library/catalog/CatalogCache.h"
#include "app/library/catalog/CatalogWriter.h"
#include "app/library/catalog/ContentRepository.h"
#include "app/sources/xtream/LenientList.h"
#include "app/sources/xtream/XtreamReaders.h"
#include "bench/MemoryUsage.h"
#include "bench/RunTask.h"
#include "bench/StallWatch.h"
#include "bench/xtream/PanelGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <simdjson.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

using namespace brevlin;
using bench::resetPeak;
using bench::run;
using bench::StallWatch;
using bench::statusKb;

namespace {

const AccountCredentials kCredentials{"user", "pass", "http://panel.test", AccountSourceType::xtream};
const QString kAccount = kCredentials.accountKey();

QByteArray padded(const std::string &s) {
    QByteArray b;
    b.reserve(qsizetype(s.size()) + qsizetype(simdjson::SIMDJSON_PADDING));
    b.append(s.data(), qsizetype(s.size()));
    return b;
}

struct Panel {
    QByteArray live, movies, series;
};
Panel g_panel;
QList<Movie> g_movies;  // the parsed movie list, and a copy with 1% of it changed
QList<Movie> g_changedMovies;
std::unique_ptr<QTemporaryDir> g_folder;
std::shared_ptr<MemoryProtectedStorage> g_storage = std::make_shared<MemoryProtectedStorage>();

// A figure that would be drawn from a failed read or write: no ratio, and the run fails.
[[noreturn]] void noFigures(const QString &why) {
    std::printf("catalogue bench: %s; no ratios\n", qPrintable(why));
    std::fflush(stdout);
    std::exit(1);
}

// One run of the program over the box folder: its own registry, so opening is cold.
struct Program {
    std::shared_ptr<tarn::BoxRegistry> registry = std::make_shared<tarn::BoxRegistry>();
    std::shared_ptr<BoxStorageService> service;
    std::shared_ptr<CatalogCache> cache;
    std::shared_ptr<CatalogWriter> writer;
    explicit Program(const QString &path = g_folder->path()) {
        service = std::make_shared<BoxStorageService>(g_storage, registry, std::make_shared<AppLogger>(),
                                                      [path] { return std::optional(path); });
        cache = std::make_shared<CatalogCache>(service, std::make_shared<AppLogger>());
        writer = std::make_shared<CatalogWriter>(cache);
    }
};

CatalogSnapshot parsePanel(const Panel &panel = g_panel) {
    auto live = QtConcurrent::run([&] { return parseLenientList(QByteArray(panel.live), &readLiveStreamRecord).value; });
    auto movies = QtConcurrent::run([&] { return parseLenientList(QByteArray(panel.movies), &readMovieRecord).value; });
    auto series = QtConcurrent::run([&] { return parseLenientList(QByteArray(panel.series), &readSeriesRecord).value; });
    CatalogSnapshot s;
    s.liveStreams = live.result();
    s.movies = movies.result();
    s.series = series.result();
    return s;
}

// The cold start's read, as the home screen asks for it.
CatalogSnapshot readAll(const std::shared_ptr<CatalogCache> &cache) {
    ContentRepository repository(ContentRepository::Services{.cache = cache});
    auto read = run(repository.readCachedCatalogue(kCredentials));
    if (!read) noFigures(QStringLiteral("the cached read failed: ") + read.failure().message);
    return std::move(read).value();
}

// The home route's catalogue door over the program's cached read; the source never answers
// better than the cache (its sync fails at once), so only the cold start is timed.
class CachedHome final : public HomeCatalogueSource {
public:
    explicit CachedHome(std::shared_ptr<CatalogCache> cache) : m_repository(ContentRepository::Services{.cache = std::move(cache)}) {}
    QCoro::Task<Result<ActiveAccount>> loadActiveAccount() override {
        IptvAccount a;
        a.id = "bench";
        a.credentials = kCredentials;
        co_return Result<ActiveAccount>::success(ActiveAccount{a});
    }
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogue(AccountCredentials c) override {
        return m_repository.readCachedCatalogue(std::move(c));
    }
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogueInSteps(AccountCredentials c,
                                                                    std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen) override {
        return m_repository.readCachedCatalogue(std::move(c), std::move(firstScreen));
    }
    QCoro::Task<Result<CatalogSnapshot>> syncCatalogue(AccountCredentials) override {
        co_return resultFailure(QStringLiteral("error_network_connection"));
    }
    QCoro::Task<Result<CatalogSnapshot>> refreshCatalogue(AccountCredentials c) override { return syncCatalogue(c); }
    QCoro::Task<Result<Unit>> resetLocalSecureStorage() override { co_return resultSuccess(); }

private:
    ContentRepository m_repository;
};

// Home's first screen on a cold start: from the load's start until the movies page holds its
// sorted rows (`first`), and until the whole catalogue is loaded (`whole`), which the next
// round waits for. Returns the rows.
size_t homeFirstScreen(const std::shared_ptr<CatalogCache> &cache, double &first, double &whole) {
    const auto t0 = std::chrono::steady_clock::now();
    HomeContentController home(std::make_shared<CachedHome>(cache), std::make_shared<AppLogger>());
    MemoryCollectionsFeed feed;
    BrowseController movies(movieBrowseKind(), &home, &feed);
    QEventLoop loop;
    const auto failed = [&] { return home.kind() == HomeContentController::Kind::HomeError; };
    QObject::connect(&movies, &BrowseController::stateChanged, &loop, [&] {
        if (!movies.state().items->empty()) loop.quit();
    });
    QObject::connect(&home, &HomeContentController::stateChanged, &loop, [&] {
        if (failed()) loop.quit();
    });
    home.load();
    if (movies.state().items->empty() && !failed()) loop.exec();
    if (failed()) noFigures(QStringLiteral("home settled on its error screen"));
    first = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const size_t rows = movies.state().items->size();
    QObject::connect(&home, &HomeContentController::stateChanged, &loop, [&] {
        if (home.kind() == HomeContentController::Kind::HomeLoaded || failed()) loop.quit();
    });
    if (home.kind() != HomeContentController::Kind::HomeLoaded && !failed()) loop.exec();
    if (failed()) noFigures(QStringLiteral("home settled on its error screen"));
    whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    home.close();
    return rows;
}

qsizetype items(const CatalogSnapshot &s) { return s.movies.size() + s.series.size() + s.liveStreams.size(); }

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

qsizetype g_syncedItems = 0;  // what the first sync wrote, which every cold read must give back

// Best times of each measure, for the ratios.
double g_full = 1e9, g_incremental = 1e9;

QStringList boxFiles() {
    QStringList out;
    for (const QFileInfo &f : QDir(g_folder->path()).entryInfoList({"*.tarn"}, QDir::Files)) out << f.filePath();
    return out;
}

// Every box file's bytes, as the opening reads them.
qint64 readFiles() {
    qint64 n = 0;
    for (const QString &path : boxFiles()) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        n += f.readAll().size();
    }
    return n;
}

// The cores this process may run on.
int usableThreads() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return int(std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&set));
}

// The floor of a cold read: every box file read, each frame's checksum checked, its value
// decrypted and, for a text, its JSON parsed by simdjson's DOM parser, on as many threads as
// the process may use, each with its own cipher, parser and buffer. Returns the texts parsed.
size_t floorPass(const QByteArray &key) {
    // The boxes the cold read opens (the signature boxes are the sync's), mapped as the opening
    // maps them: the page cache's pages, not fresh copies of them.
    std::vector<std::pair<const char *, qint64>> files;
    for (const QString &path : boxFiles()) {
        if (QFileInfo(path).fileName().startsWith(QLatin1String("listsignature"))) continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        const qint64 size = QFileInfo(path).size();
        void *p = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
        ::close(fd);
        if (p != MAP_FAILED) files.emplace_back(static_cast<const char *>(p), size);
    }
    struct FrameAt {
        const char *data;
        uint32_t length;
    };
    std::vector<FrameAt> frames;
    for (const auto &[data, size] : files) {
        for (qint64 at = 0; size - at >= 8;) {
            uint32_t length;
            std::memcpy(&length, data + at, 4);
            if (length < 8 || length > size - at) break;
            frames.push_back({data + at, length});
            at += length;
        }
    }
    const int threads = usableThreads();
    constexpr size_t kPerChunk = 512;
    std::atomic<size_t> next{0}, parsed{0}, bad{0};
    auto work = [&] {
        const auto cipher = tarn::BoxCipher::create(key);
        simdjson::dom::parser parser;
        std::vector<char> plain;
        size_t texts = 0, failed = 0;
        for (size_t begin; (begin = next.fetch_add(kPerChunk)) < frames.size();) {
            for (size_t i = begin; i < std::min(begin + kPerChunk, frames.size()); ++i) {
                const FrameAt f = frames[i];
                uint32_t stored;
                std::memcpy(&stored, f.data + f.length - 4, 4);
                if (tarn::crc32(f.data, f.length - 4, cipher->keyCrc()) != stored) {
                    ++failed;
                    continue;
                }
                const size_t keyBytes = uint8_t(f.data[4]) == 0 ? 5 : 2 + uint8_t(f.data[5]);
                const int64_t valueBytes = int64_t(f.length) - 8 - int64_t(keyBytes);
                if (valueBytes <= 0) continue;  // a deletion
                if (plain.size() < size_t(valueBytes) + simdjson::SIMDJSON_PADDING) plain.resize(size_t(valueBytes) + simdjson::SIMDJSON_PADDING);
                const int64_t n = cipher->decrypt(f.data + 4 + keyBytes, valueBytes, plain.data());
                if (n < 5 || plain[0] != 4) continue;  // not a text
                uint32_t textBytes;
                std::memcpy(&textBytes, plain.data() + 1, 4);
                if (parser.parse(plain.data() + 5, textBytes, false).error()) ++failed;
                else ++texts;
            }
        }
        parsed += texts;
        bad += failed;
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (auto &t : helpers) t.join();
    for (const auto &[data, size] : files) ::munmap(const_cast<char *>(data), size_t(size));
    if (bad > 0) std::printf("  floor: %zu frames failed\n", bad.load());
    return parsed;
}

QByteArray boxKey() {
    Program program;
    return run(program.service->loadEncryptionKey()).valueOr({});
}

struct Times {
    std::vector<double> runs;
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const {
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

const char *met(bool yes) { return yes ? "met" : "NOT met"; }

// The panel parse, the cold read and the file read, one of each per round.
void alternate(int rounds) {
    Times parse, read, home, homeWhole, files, floor, stalls;
    qsizetype parsed = 0, readItems = 0;
    size_t homeRows = 0, floorTexts = 0;
    const QByteArray key = boxKey();
    for (int round = 0; round < rounds; ++round) {
        {
            const auto t0 = std::chrono::steady_clock::now();
            CatalogSnapshot s = parsePanel();
            parse.runs.push_back(seconds(t0));
            parsed = items(s);
        }
        {
            auto program = std::make_unique<Program>();
            const auto t0 = std::chrono::steady_clock::now();
            StallWatch watch;
            CatalogSnapshot s = readAll(program->cache);
            read.runs.push_back(seconds(t0));
            stalls.runs.push_back(watch.longestMs() / 1e3);
            readItems = items(s);
            s = {};
            program.reset();  // closes the boxes, outside the timing
        }
        {
            auto program = std::make_unique<Program>();
            double first = 0, whole = 0;
            homeRows = homeFirstScreen(program->cache, first, whole);
            home.runs.push_back(first);
            homeWhole.runs.push_back(whole);
            program.reset();
        }
        {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(readFiles());
            files.runs.push_back(seconds(t0));
        }
        {
            const auto t0 = std::chrono::steady_clock::now();
            floorTexts = floorPass(key);
            floor.runs.push_back(seconds(t0));
        }
    }
    // A read short of the panel's items, or a floor that parsed none, would time less work.
    if (readItems != parsed || parsed == 0)
        noFigures(QStringLiteral("the cold read gave %1 items of the panel's %2").arg(readItems).arg(parsed));
    if (homeRows == 0 || floorTexts == 0) noFigures(QStringLiteral("home showed no movie rows, or the floor parsed nothing"));
    std::printf("\nAlternated, %d rounds (best / median):\n", rounds);
    std::printf("  parse/panel  %6.1f / %6.1f ms  (%lld items)\n", parse.best() * 1e3, parse.median() * 1e3, (long long)parsed);
    std::printf("  read/cold    %6.1f / %6.1f ms  (%lld items)\n", read.best() * 1e3, read.median() * 1e3, (long long)readItems);
    std::printf("  home/first   %6.1f / %6.1f ms  (%zu movie rows)\n", home.best() * 1e3, home.median() * 1e3, homeRows);
    std::printf("  home/whole   %6.1f / %6.1f ms  (the same start until the whole catalogue is loaded)\n",
                homeWhole.best() * 1e3, homeWhole.median() * 1e3);
    std::printf("  read/files   %6.1f / %6.1f ms\n", files.best() * 1e3, files.median() * 1e3);
    std::printf("  floor        %6.1f / %6.1f ms  (%zu texts decrypted, checked and parsed on %d threads)\n", floor.best() * 1e3,
                floor.median() * 1e3, floorTexts, usableThreads());
    std::printf("  longest stall of the reading thread's event loop during the cold read: %.1f ms best, %.1f ms median"
                " (target < 50 ms, median: %s)\n",
                stalls.best() * 1e3, stalls.median() * 1e3, met(stalls.median() < 0.05));
    std::printf("  panel parse / cold read = %.2fx best, %.2fx median (target >= 0.80x, median: %s)\n", parse.best() / read.best(),
                parse.median() / read.median(), met(parse.median() / read.median() >= 0.8));
    std::printf("  cold read / floor = %.2fx best, %.2fx median (target <= 1.50x, median: %s)\n", read.best() / floor.best(),
                read.median() / floor.median(), met(read.median() / floor.median() <= 1.5));
    std::printf("  home first screen / floor = %.2fx best, %.2fx median (target <= 1.50x, median: %s)\n", home.best() / floor.best(),
                home.median() / floor.median(), met(home.median() / floor.median() <= 1.5));
    std::printf("  home first screen / file read = %.2fx best, %.2fx median\n", home.best() / files.best(),
                home.median() / files.median());
    std::printf("  cold read / file read   = %.2fx best, %.2fx median\n", read.best() / files.best(),
                read.median() / files.median());
}

// Times one write of the movie list; `prepare` runs untimed before each.
void timeMovieWrites(benchmark::State &state, Program &program, double &best, const std::function<QList<Movie>()> &prepare) {
    for (auto _ : state) {
        QList<Movie> list = prepare();
        const auto t0 = std::chrono::steady_clock::now();
        const ListWriteReport r = run(program.writer->writeMovies(kAccount, std::move(list)));
        const double t = seconds(t0);
        if (r.failed || r.memoryOnly) noFigures(QStringLiteral("the movie list was not saved"));
        state.SetIterationTime(t);
        best = std::min(best, t);
        state.counters["written"] = double(r.written);
    }
}

void BM_SyncFull(benchmark::State &state) {
    Program program;
    timeMovieWrites(state, program, g_full, [&] {
        run(program.cache->movies().clearStoreBox(kAccount));
        run(program.cache->signatures().clearStoreBox(kAccount + "_movie"));
        return g_movies;
    });
}

void BM_SyncIncremental(benchmark::State &state) {
    Program program;
    run(program.writer->writeMovies(kAccount, g_movies));
    // Alternates between the two lists, so every run has the same 1% to write.
    bool changed = false;
    timeMovieWrites(state, program, g_incremental, [&] {
        changed = !changed;
        return changed ? g_changedMovies : g_movies;
    });
}

// ---- syncs in fresh processes ------------------------------------------------------------------

constexpr int kFreshSyncRuns = 5;

// Every 100th movie renamed: the 1% an incremental sync writes.
QList<Movie> changedCopy(QList<Movie> movies) {
    for (qsizetype i = 0; i < movies.size(); i += 100) movies[i].name = movies[i].name.toString() + " (new cut)";
    return movies;
}

qsizetype changedCount(qsizetype movies) { return (movies + 99) / 100; }

// The child's side: `full` writes the movie list into empty boxes, `incremental` writes the
// original or the changed list into `folder`, which holds the other. The protected storage's
// values (the box key) come from the parent, so that both open the same boxes. The list is
// generated and parsed and the boxes opened by home's read of the movies before the clock
// starts; prints the milliseconds of the write and the entries it wrote.
int runFreshSync(const QStringList &args) {
    const QString kind = args[0], folder = args[1], list = args[2];
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) run(g_storage->write(args[i], args[i + 1]));
    QList<Movie> movies = parseLenientList(padded(bench::movieList(100'000)), &readMovieRecord).value;
    const qsizetype count = movies.size();
    if (list == QLatin1String("changed")) movies = changedCopy(std::move(movies));
    const QTemporaryDir empty;
    Program program(kind == QLatin1String("full") ? empty.path() : folder);
    const qsizetype held = run(program.cache->cachedMovies(kAccount)).size();
    if (held != (kind == QLatin1String("full") ? 0 : count)) {
        std::fprintf(stderr, "the boxes held %lld movies before the %s sync\n", (long long)held, qPrintable(kind));
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const ListWriteReport r = run(program.writer->writeMovies(kAccount, std::move(movies)));
    const double ms = seconds(t0) * 1e3;
    std::printf("%.3f %lld\n", ms, (long long)r.written);
    return r.failed || r.memoryOnly ? 1 : 0;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Both syncs in fresh processes, alternated (each round starting with the other); a child that
// fails or writes other than its share gives no figures.
void reportFreshSync() {
    const QTemporaryDir folder;  // the movie list the incremental sync differs from
    {
        Program program(folder.path());
        const ListWriteReport r = run(program.writer->writeMovies(kAccount, g_movies));
        if (r.failed || r.memoryOnly || r.written != g_movies.size()) noFigures(QStringLiteral("the incremental sync's list was not saved"));
    }
    QStringList stored;
    for (const auto &[key, value] : g_storage->values()) stored << key << value;
    std::vector<double> full, incremental;
    bool changed = false;
    for (int round = 0; round < kFreshSyncRuns; ++round)
        for (int k = 0; k < 2; ++k) {
            const bool isFull = (round + k) % 2 == 0;
            if (!isFull) changed = !changed;
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{"--fresh-sync", isFull ? "full" : "incremental", folder.path(), changed ? "changed" : "original"} +
                            stored);
            const bool finished = child.waitForFinished(300'000);
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            const qsizetype expected = isFull ? g_movies.size() : changedCount(g_movies.size());
            if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || f.size() != 2 ||
                f[1].toLongLong() != expected)
                noFigures(QStringLiteral("the fresh %1 sync failed (exit %2, wrote %3 of %4): %5")
                              .arg(isFull ? "full" : "incremental")
                              .arg(child.exitCode())
                              .arg(f.size() == 2 ? QString::fromLatin1(f[1]) : QStringLiteral("none"))
                              .arg(expected)
                              .arg(QString::fromLocal8Bit(child.readAllStandardError()).trimmed()));
            (isFull ? full : incremental).push_back(f[0].toDouble());
        }
    const double ratio = medianOf(full) / medianOf(incremental);
    std::printf("\nFresh processes (%d of each, alternated; median): full sync %.0f ms, incremental sync %.0f ms\n",
                kFreshSyncRuns, medianOf(full), medianOf(incremental));
    std::printf("  fresh full sync / incremental sync = %.2fx (target >= 10.00x: %s)\n", ratio, met(ratio >= 10));
}

qint64 boxFilesSize() {
    qint64 total = 0;
    for (const QString &path : boxFiles()) total += QFileInfo(path).size();
    return total;
}

// Resident memory once the cold read is done (boxes open, records kept, as on home) and its peak
// during the read, over the box files' size.
void reportMemory() {
    malloc_trim(0);
    const long before = statusKb("VmRSS:");
    resetPeak();
    {
        Program program;
        CatalogSnapshot s = readAll(program.cache);
        const long peak = statusKb("VmHWM:");
        if (items(s) != g_syncedItems)
            noFigures(QStringLiteral("the cold read gave %1 items of the %2 synced").arg(items(s)).arg(g_syncedItems));
        malloc_trim(0);
        const long after = statusKb("VmRSS:");
        const double files = double(boxFilesSize());
        const double resident = double(after - before) * 1024 / files;
        std::printf("Cold read: box files %.1f MB, %lld items; resident after %.1f MB (%.2fx the files, target < 2.00x: %s), "
                    "peak %.1f MB (%.2fx)\n",
                    files / 1e6, (long long)items(s), (after - before) * 1024 / 1e6, resident, met(resident < 2),
                    (peak - before) * 1024 / 1e6, double(peak - before) * 1024 / files);
    }
}

struct ScaleSize {
    const char *name;
    int live, movies, series;
    int items() const { return live + movies + series; }
};
// The large panel's mix (5 : 10 : 2) at each size.
constexpr ScaleSize kScale[] = {{"17k", 5'000, 10'000, 2'000},
                                {"170k", 50'000, 100'000, 20'000},
                                {"500k", 147'000, 294'000, 59'000}};

struct ScaleCosts {
    double convert = 1e9, firstSync = 1e9, resync = 1e9, coldRead = 1e9, searchBuild = 1e9, searchKey = 1e9;
};

CatalogLists listsOf(const CatalogSnapshot &s) {
    return CatalogLists{.liveStreams = s.liveStreams, .movies = s.movies, .series = s.series};
}

// Best times of each step at one size; a fresh box folder, and a fresh program for each read.
// As many rounds at every size: a first round pays for the memory the process takes from the
// system, so a size with fewer rounds would have a best time drawn from fewer warm ones.
ScaleCosts measureScale(const ScaleSize &size) {
    constexpr int rounds = 5;
    ScaleCosts c;
    CatalogSnapshot converted;
    {
        const Panel panel{padded(bench::liveList(size.live)), padded(bench::movieList(size.movies)),
                          padded(bench::seriesList(size.series))};
        for (int r = 0; r < rounds; ++r) {
            converted = {};
            const auto t0 = std::chrono::steady_clock::now();
            converted = parsePanel(panel);
            c.convert = std::min(c.convert, seconds(t0));
        }
    }
    const QTemporaryDir folder;
    for (int r = 0; r < rounds; ++r) {
        Program program(folder.path());
        if (r > 0) {
            for (CatalogStore *store : {&program.cache->movies(), &program.cache->series(), &program.cache->liveStreams()})
                run(store->clearStoreBox(kAccount));
            for (const char *kind : {"movie", "series", "live"}) run(program.cache->signatures().clearStoreBox(kAccount + '_' + kind));
        }
        auto t0 = std::chrono::steady_clock::now();
        run(program.writer->runCacheWriteInBackground(kAccount, listsOf(converted)).get());
        c.firstSync = std::min(c.firstSync, seconds(t0));
        t0 = std::chrono::steady_clock::now();
        run(program.writer->runCacheWriteInBackground(kAccount, listsOf(converted)).get());
        c.resync = std::min(c.resync, seconds(t0));
    }
    converted = {};
    std::shared_ptr<const CatalogSnapshot> read;
    for (int r = 0; r < rounds; ++r) {
        read.reset();
        Program program(folder.path());
        const auto t0 = std::chrono::steady_clock::now();
        read = std::make_shared<const CatalogSnapshot>(readAll(program.cache));
        c.coldRead = std::min(c.coldRead, seconds(t0));
    }
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const SearchIndex index = buildSearchIndex(read, {});
        c.searchBuild = std::min(c.searchBuild, seconds(t0));
        for (int k = 0; k < 5; ++k) {
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(searchIndex(index, u"riv"));
            c.searchKey = std::min(c.searchKey, seconds(t1));
        }
    }
    if (items(*read) != size.items())
        noFigures(QStringLiteral("%1: the cold read gave %2 items of %3").arg(size.name).arg(items(*read)).arg(size.items()));
    return c;
}

// Cost per item at each size, and how 500,000 compares with 170,000: a cost that grows with the
// size alone stays at 1.00x.
void reportScale() {
    std::vector<ScaleCosts> costs;
    std::printf("\nScale, ns per item (best of 5; the machine's threads):\n");
    std::printf("  %-6s %9s %11s %9s %10s %13s %12s\n", "items", "convert", "first sync", "re-sync", "cold read", "search index",
                "search key");
    for (const ScaleSize &size : kScale) {
        const ScaleCosts c = measureScale(size);
        const double per = 1e9 / size.items();
        std::printf("  %-6s %9.0f %11.0f %9.0f %10.0f %13.0f %12.1f\n", size.name, c.convert * per, c.firstSync * per,
                    c.resync * per, c.coldRead * per, c.searchBuild * per, c.searchKey * per);
        std::fflush(stdout);
        costs.push_back(c);
        malloc_trim(0);
    }
    const ScaleCosts &mid = costs[1], &big = costs[2];
    const double sizes = double(kScale[2].items()) / kScale[1].items();
    auto line = [&](const char *what, double a, double b, bool targeted = true) {
        const double ratio = b / a / sizes;
        std::printf("  per item at 500k / at 170k, %-12s %.2fx", what, ratio);
        if (targeted) std::printf(" (target <= 1.20x: %s)", met(ratio <= 1.2));
        std::printf("\n");
    };
    line("conversion", mid.convert, big.convert);
    line("first sync", mid.firstSync, big.firstSync);
    line("re-sync", mid.resync, big.resync, false);
    line("cold read", mid.coldRead, big.coldRead);
    line("search index", mid.searchBuild, big.searchBuild);
    line("search key", mid.searchKey, big.searchKey);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    AppLogger::setStderrEcho(false);
    if (argc >= 5 && std::strcmp(argv[1], "--fresh-sync") == 0) return runFreshSync(app.arguments().mid(2));
    g_folder = std::make_unique<QTemporaryDir>();
    g_panel = {padded(bench::liveList(50'000)), padded(bench::movieList(100'000)), padded(bench::seriesList(20'000))};
    std::printf("Generated panel: live %.1f MB, movies %.1f MB, series %.1f MB\n", g_panel.live.size() / 1e6,
                g_panel.movies.size() / 1e6, g_panel.series.size() / 1e6);

    // The first sync, through the background write.
    {
        CatalogSnapshot s = parsePanel();
        g_movies = s.movies;
        g_changedMovies = changedCopy(s.movies);
        g_syncedItems = items(s);
        Program program;
        const auto t0 = std::chrono::steady_clock::now();
        StallWatch watch;
        auto reports = run(program.writer
                               ->runCacheWriteInBackground(kAccount, CatalogLists{.liveStreams = s.liveStreams,
                                                                                  .movies = s.movies,
                                                                                  .series = s.series})
                               .get());
        std::printf("First sync written in %.0f ms:", seconds(t0) * 1e3);
        for (const auto &r : reports) std::printf(" %s %lld", qPrintable(r.label), (long long)r.written);
        std::printf("; longest stall of the writing thread's event loop %.1f ms\n", watch.longestMs());
        for (const auto &r : reports)
            if (r.failed || r.memoryOnly) noFigures(QStringLiteral("the first sync did not save ") + r.label);
    }
    reportMemory();

    // For a profiler: only the cold read, this many times.
    if (const int reads = qEnvironmentVariableIntValue("BREVLIN_BENCH_READS_ONLY"); reads > 0) {
        // The process's CPU time too: under a loaded machine it drifts less than the wall clock.
        auto cpu = [] {
            timespec t;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        for (int i = 0; i < reads; ++i) {
            auto program = std::make_unique<Program>();
            const double c0 = cpu();
            const auto t0 = std::chrono::steady_clock::now();
            const qsizetype n = items(readAll(program->cache));
            std::printf("read/cold %.1f ms, %.1f ms of CPU (%lld items)\n", seconds(t0) * 1e3, (cpu() - c0) * 1e3, (long long)n);
            std::fflush(stdout);
        }
        return 0;
    }

    alternate(10);

    benchmark::RegisterBenchmark("sync/full", BM_SyncFull)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sync/incremental", BM_SyncIncremental)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios (best runs, in this warm process):\n");
    std::printf("  full sync %.0f ms / incremental sync %.0f ms = %.2fx (the target is held on the fresh figure below)\n",
                g_full * 1e3, g_incremental * 1e3, g_full / g_incremental);
    reportFreshSync();

    g_movies = g_changedMovies = {};
    g_panel = {};
    if (!qEnvironmentVariableIsSet("BREVLIN_BENCH_NO_SCALE")) reportScale();
    return 0;
}
