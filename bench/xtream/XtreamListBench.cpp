// Reading a large Xtream panel: 50,000 live channels, 100,000 movies and 20,000 series (about
// 100 MB of JSON written the way PHP panels write it, slashes escaped), generated here.
//
// Measured per list and in total:
//   convert/<list>   lenient item-by-item parse plus conversion into the library's records
//                    (freeing the records afterwards is not timed)
//   simdjson/<list>  simdjson's bare DOM parse of the same bytes (the floor)
//   node/<list>      Node.js JSON.parse of the same file (best of several runs, from node_parse.js)
// and the peak resident memory of the conversion (body included) against the body size, and the
// movie list's conversion when one name holds a raw tab (its strings mended) against the plain one.
// A sync converts each list once, in a process that has not converted it before: each list is
// also converted, parsed by simdjson and parsed by Node's JSON.parse in fresh processes (this
// program for the first two, node for the third; alternated, one operation each, the body read
// from its file before the clock starts), whose median and best are shown beside the warm figure
// of the loops above. The targets are held on the fresh figures.
// Targets: each list's conversion in a fresh process (median) and the total <= 3x simdjson (on two
// cores too), the total >= 3x faster than Node's, peak memory < 2x the body. A child that fails or
// finds other items than the rest gives no ratio, and the bench then exits with 1.

#include "app/sources/xtream/LenientList.h"
#include "app/sources/xtream/XtreamConversions.h"
#include "app/sources/xtream/XtreamReaders.h"
#include "bench/MemoryUsage.h"
#include "bench/xtream/PanelGenerator.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace brevlin;
using namespace brevlin::bench;

namespace {

struct ListData {
    const char *name;
    QByteArray body;
    QString file;
    double nodeMs = 0;
};

std::map<std::string, ListData> g_lists;

QByteArray padded(const std::string &s) {
    QByteArray b;
    b.reserve(qsizetype(s.size()) + qsizetype(simdjson::SIMDJSON_PADDING));
    b.append(s.data(), qsizetype(s.size()));
    return b;
}

// ---- conversions under test ---------------------------------------------------------------------

// What the catalogue sync runs on its worker for one list body. The records are handed back so
// that freeing them stays outside the timings, as it does for the baselines (simdjson reuses its
// parser, Node leaves the value to its collector).
struct Converted {
    QList<LiveStream> live;
    QList<Movie> movies;
    QList<Series> series;
    qsizetype size() const { return live.size() + movies.size() + series.size(); }
};

Converted convert(const std::string &name, QByteArray body) {
    Converted out;
    if (name == "live") out.live = parseLenientList(std::move(body), &readLiveStreamRecord).value;
    else if (name == "movies") out.movies = parseLenientList(std::move(body), &readMovieRecord).value;
    else out.series = parseLenientList(std::move(body), &readSeriesRecord).value;
    return out;
}

// A body of its own with room for the parser's padding, as the HTTP helper hands it over.
QByteArray ownBody(const QByteArray &bytes) {
    QByteArray b;
    b.reserve(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    b.append(bytes);
    return b;
}

void BM_Convert(benchmark::State &state, std::string name) {
    const ListData &list = g_lists.at(name);
    qsizetype items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray body = ownBody(list.body);
        state.ResumeTiming();
        Converted records = convert(name, std::move(body));
        state.PauseTiming();
        items = records.size();
        records = {};
        state.ResumeTiming();
    }
    state.counters["items"] = double(items);
    state.SetBytesProcessed(int64_t(state.iterations()) * list.body.size());
}

void BM_SimdjsonBare(benchmark::State &state, std::string name) {
    const ListData &list = g_lists.at(name);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto doc = parser.parse(reinterpret_cast<const uint8_t *>(list.body.constData()), size_t(list.body.size()), false);
        benchmark::DoNotOptimize(doc.error());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * list.body.size());
}

void BM_Node(benchmark::State &state, std::string name) {
    const ListData &list = g_lists.at(name);
    for (auto _ : state) state.SetIterationTime(list.nodeMs / 1000.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * list.body.size());
}

// ---- memory ---------------------------------------------------------------------------------------

// Peak resident memory while the lists are read one after another (bodies freed after each,
// records kept), over the bodies' total size.
void reportMemory() {
    std::printf("\nPeak memory (resident, body included, records kept):\n");
    QList<QList<LiveStream>> keepLive;
    QList<QList<Movie>> keepMovies;
    QList<QList<Series>> keepSeries;
    malloc_trim(0);
    const long base = statusKb("VmRSS:");
    resetPeak();
    qint64 totalBytes = 0;
    for (const char *name : {"live", "movies", "series"}) {
        const ListData &list = g_lists.at(name);
        malloc_trim(0);
        const long before = statusKb("VmRSS:");
        resetPeak();
        {
            QByteArray body = ownBody(list.body);
            if (std::string(name) == "live") keepLive << parseLenientList(std::move(body), &readLiveStreamRecord).value;
            else if (std::string(name) == "movies") keepMovies << parseLenientList(std::move(body), &readMovieRecord).value;
            else keepSeries << parseLenientList(std::move(body), &readSeriesRecord).value;
        }
        const long peak = statusKb("VmHWM:");
        const long after = statusKb("VmRSS:");
        totalBytes += list.body.size();
        std::printf("  %-7s body %7.1f MB  peak %7.1f MB (%.2fx body)  records %7.1f MB\n", name, list.body.size() / 1e6,
                    (peak - before) * 1024 / 1e6, double(peak - before) * 1024 / double(list.body.size()),
                    (after - before) * 1024 / 1e6);
    }
    // The whole run, measured from before the first body.
    resetPeak();
    (void)base;
    keepLive.clear();
    keepMovies.clear();
    keepSeries.clear();
    malloc_trim(0);
    const long start = statusKb("VmRSS:");
    resetPeak();
    for (const char *name : {"live", "movies", "series"}) {
        const ListData &list = g_lists.at(name);
        QByteArray body = ownBody(list.body);
        if (std::string(name) == "live") keepLive << parseLenientList(std::move(body), &readLiveStreamRecord).value;
        else if (std::string(name) == "movies") keepMovies << parseLenientList(std::move(body), &readMovieRecord).value;
        else keepSeries << parseLenientList(std::move(body), &readSeriesRecord).value;
    }
    const long peakAll = statusKb("VmHWM:");
    std::printf("  all     body %7.1f MB  peak %7.1f MB (%.2fx body)\n", totalBytes / 1e6, (peakAll - start) * 1024 / 1e6,
                double(peakAll - start) * 1024 / double(totalBytes));
}

// ---- node baseline --------------------------------------------------------------------------------

void measureNode(const QTemporaryDir &dir) {
    QStringList args{QStringLiteral(BREVLIN_BENCH_DIR "/node_parse.js"), QStringLiteral("5")};
    for (auto &[name, list] : g_lists) {
        list.file = dir.filePath(QString::fromLatin1(list.name) + ".json");
        QFile f(list.file);
        f.open(QIODevice::WriteOnly);
        f.write(list.body);
        f.close();
        args << list.file;
    }
    QProcess node;
    node.start(QStringLiteral("/usr/bin/node"), args);
    if (!node.waitForFinished(600'000) || node.exitCode() != 0) {
        std::fprintf(stderr, "node baseline failed: %s\n", node.readAllStandardError().constData());
        return;
    }
    for (const QByteArray &line : node.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        for (auto &[name, list] : g_lists)
            if (list.file == o.value("file").toString()) list.nodeMs = o.value("bestMs").toDouble();
    }
}

double bestSeconds(const std::function<void()> &fn, int runs = 5) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void reportRatios() {
    std::printf("\nRatios, warm (best of 5 runs each, after the loops above converted each list many times):\n");
    double conv = 0, freeing = 0, bare = 0, node = 0;
    for (const char *name : {"live", "movies", "series"}) {
        const ListData &list = g_lists.at(name);
        double c = 1e9, f = 1e9;
        qsizetype items = 0;
        for (int run = 0; run < 5; ++run) {
            QByteArray body = ownBody(list.body);
            Converted records;
            c = std::min(c, bestSeconds([&] { records = convert(name, std::move(body)); }, 1));
            items = records.size();
            f = std::min(f, bestSeconds([&] { records = {}; }, 1));
        }
        if (items == 0) {
            std::printf("  %-7s no figures: the conversion gave no items\n", name);
            return;
        }
        simdjson::dom::parser parser;
        const double b = bestSeconds([&] {
            benchmark::DoNotOptimize(parser.parse(reinterpret_cast<const uint8_t *>(list.body.constData()), size_t(list.body.size()), false).error());
        });
        const double n = list.nodeMs / 1000.0;
        conv += c;
        freeing += f;
        bare += b;
        node += n;
        std::printf("  %-7s convert %7.1f ms  simdjson %6.1f ms  node %7.1f ms  convert/simdjson %.2fx  node/convert %.2fx"
                    "  (freeing the records %5.1f ms)\n",
                    name, c * 1e3, b * 1e3, n * 1e3, c / b, n / c, f * 1e3);
    }
    std::printf("  total   convert %7.1f ms  simdjson %6.1f ms  node %7.1f ms  convert/simdjson %.2fx  node/convert %.2fx"
                "  (freeing the records %5.1f ms)\n",
                conv * 1e3, bare * 1e3, node * 1e3, conv / bare, node / conv, freeing * 1e3);
    std::printf("  (the targets are held on the fresh figures below)\n");
}

// The movie list with one film's name holding a raw tab, in the middle of the list: simdjson
// refuses it, so it is read once, its strings mended and read again.
void reportMended() {
    const ListData &list = g_lists.at("movies");
    QByteArray odd = list.body;
    const qsizetype at = odd.indexOf("\"name\":\"Movie Title ", odd.size() / 2);
    if (at < 0) return;
    odd.insert(at + 8, '\t');
    auto best = [](const QByteArray &bytes, qsizetype &items) {
        double t = 1e9;
        for (int run = 0; run < 5; ++run) {
            QByteArray body = ownBody(bytes);
            Converted records;
            t = std::min(t, bestSeconds([&] { records = convert("movies", std::move(body)); }, 1));
            items = records.size();
        }
        return t;
    };
    qsizetype plainItems = 0, oddItems = 0;
    const double plain = best(list.body, plainItems);
    const double mended = best(odd, oddItems);
    std::printf("\nOne raw tab in a name (warm, best of 5): movies convert %.1f ms, with the tab %.1f ms (%.2fx), %lld of %lld items\n",
                plain * 1e3, mended * 1e3, mended / plain, static_cast<long long>(oddItems), static_cast<long long>(plainItems));
}

// ---- fresh processes ------------------------------------------------------------------------------

constexpr int kFreshRuns = 5;

// The child's side: one conversion (or one simdjson parse) of the body in `file`, timed alone;
// prints its milliseconds and the items it found.
int runFresh(const std::string &what, const std::string &name, const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 2;
    QByteArray body = ownBody(f.readAll());
    double ms = 0;
    qsizetype items = 0;
    if (what == "convert") {
        const auto t0 = std::chrono::steady_clock::now();
        Converted records = convert(name, std::move(body));
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        items = records.size();
    } else {
        simdjson::dom::parser parser;
        const auto t0 = std::chrono::steady_clock::now();
        auto doc = parser.parse(reinterpret_cast<const uint8_t *>(body.constData()), size_t(body.size()), false);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        simdjson::dom::array array;
        if (doc.get_array().get(array) == simdjson::SUCCESS) items = qsizetype(array.size());
    }
    std::printf("%.3f %lld\n", ms, static_cast<long long>(items));
    return 0;
}

struct FreshFigures {
    std::vector<double> ms;
    qsizetype items = -1;  // the fewest any run found
    double median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
};

// One fresh process of `program` with `args`; its output's first line split at blanks.
std::optional<QList<QByteArray>> runFreshProcess(const QString &program, const QStringList &args) {
    QProcess child;
    child.start(program, args);
    if (!child.waitForFinished(600'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
    return child.readAllStandardOutput().trimmed().split(' ');
}

void addRun(FreshFigures &into, double ms, qsizetype items) {
    into.ms.push_back(ms);
    into.items = into.items < 0 ? items : std::min(into.items, items);
}

bool runChild(const char *what, const ListData &list, FreshFigures &into) {
    const auto fields = runFreshProcess(QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--fresh"), QString::fromLatin1(what), QString::fromLatin1(list.name), list.file});
    if (!fields || fields->size() != 2) return false;
    addRun(into, (*fields)[0].toDouble(), (*fields)[1].toLongLong());
    return true;
}

// Node's JSON.parse of the list's file, once, in a node process of its own.
bool runNodeChild(const ListData &list, FreshFigures &into) {
    const auto fields = runFreshProcess(QStringLiteral("/usr/bin/node"), {QStringLiteral(BREVLIN_BENCH_DIR "/node_parse.js"),
                                                                          QStringLiteral("1"), list.file});
    if (!fields || fields->size() != 1) return false;
    const QJsonObject o = QJsonDocument::fromJson(fields->front()).object();
    if (!o.contains("bestMs")) return false;
    addRun(into, o.value("bestMs").toDouble(), o.value("items").toInteger());
    return true;
}

const char *met(bool yes) { return yes ? "met" : "NOT met"; }

// Each list in fresh processes, the conversion, the floor and Node alternated (each run starting
// with the next) so that all see the same load. The list files are the ones the warm Node
// baseline read. False when any figure is missing.
bool reportFresh() {
    std::printf("\nFresh processes (%d of each per list, alternated; milliseconds, median and best):\n", kFreshRuns);
    double convTotal = 0, bareTotal = 0, nodeTotal = 0;
    bool complete = true;
    for (const char *name : {"live", "movies", "series"}) {
        const ListData &list = g_lists.at(name);
        FreshFigures conv, bare, node;
        bool ran = !list.file.isEmpty();
        for (int run = 0; run < kFreshRuns && ran; ++run)
            for (int k = 0; k < 3 && ran; ++k) switch ((run + k) % 3) {
                case 0: ran = runChild("convert", list, conv); break;
                case 1: ran = runChild("simdjson", list, bare); break;
                default: ran = runNodeChild(list, node); break;
                }
        if (!ran || conv.items <= 0 || conv.items != bare.items || conv.items != node.items) {
            // An empty or partial list, or a child that failed, would give a ratio of nothing.
            std::printf("  %-7s no figures: converted %lld items, simdjson found %lld, node %lld%s\n", name,
                        static_cast<long long>(conv.items), static_cast<long long>(bare.items), static_cast<long long>(node.items),
                        ran ? "" : " (a child failed)");
            complete = false;
            continue;
        }
        convTotal += conv.median();
        bareTotal += bare.median();
        nodeTotal += node.median();
        std::printf("  %-7s %lld items  convert %7.1f ms (best %7.1f)  simdjson %6.1f ms (best %6.1f)  node %7.1f ms (best %7.1f)\n"
                    "          fresh convert/simdjson %.2fx (target <= 3x: %s)  fresh node/convert %.2fx\n",
                    name, static_cast<long long>(conv.items), conv.median(), conv.best(), bare.median(), bare.best(), node.median(),
                    node.best(), conv.median() / bare.median(), met(conv.median() / bare.median() <= 3), node.median() / conv.median());
    }
    if (!complete) return false;
    std::printf("  total   convert %7.1f ms  simdjson %6.1f ms  node %7.1f ms (sums of medians)\n", convTotal, bareTotal, nodeTotal);
    std::printf("  total   fresh convert/simdjson %.2fx (target <= 3x: %s)\n", convTotal / bareTotal, met(convTotal / bareTotal <= 3));
    std::printf("  total   fresh node/convert %.2fx (target >= 3x: %s)\n", nodeTotal / convTotal, met(nodeTotal / convTotal >= 3));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::string(argv[1]) == "--fresh") {
        QCoreApplication app(argc, argv);
        return runFresh(argv[2], argv[3], QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    g_lists["live"] = ListData{"live", padded(liveList(50'000))};
    g_lists["movies"] = ListData{"movies", padded(movieList(100'000))};
    g_lists["series"] = ListData{"series", padded(seriesList(20'000))};
    qint64 total = 0;
    for (auto &[name, list] : g_lists) total += list.body.size();
    std::printf("Generated panel: live %.1f MB, movies %.1f MB, series %.1f MB, total %.1f MB\n", g_lists["live"].body.size() / 1e6,
                g_lists["movies"].body.size() / 1e6, g_lists["series"].body.size() / 1e6, total / 1e6);

    reportMemory();  // first, before the timed runs grow the heap

    QTemporaryDir dir;
    measureNode(dir);

    for (const char *name : {"live", "movies", "series"}) {
        benchmark::RegisterBenchmark((std::string("convert/") + name).c_str(), BM_Convert, std::string(name))->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("simdjson/") + name).c_str(), BM_SimdjsonBare, std::string(name))->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("node/") + name).c_str(), BM_Node, std::string(name))
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRatios();
    reportMended();
    return reportFresh() ? 0 : 1;
}
