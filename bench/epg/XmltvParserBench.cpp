// The XMLTV parser on one generated guide of 2,000 channels x 7 days, against the two npm parsers
// and a bare pass of the same XML reader that keeps nothing.
//
// Prints the Google Benchmark table, then the speed-up over the faster Node.js parser (target:
// at least 5x) and our time over the bare pass (target: within 1.5x). Ours is timed from the
// bytes (UTF-8 decoding included), with the window of a real load (now - 1 h to now + 36 h) and
// every channel wanted; the bare pass decodes and reads the same bytes in the same 64 KiB pieces.
// Node's parsers are timed from the already decoded string.
//
// Peak memory: a fresh process holds the gzip-compressed guide and parses it; the figure is the
// peak resident size minus the size before the parse, for the guide and for one four times as
// long (28 days, the same channels, so the same programmes fall in the window). Bounded memory
// shows as the two figures being alike. The Node baselines are installed with `npm ci` into
// bench/epg/node when missing, and skipped with a message when node or npm is not available.

#include "app/library/epg/XmltvParser.h"
#include "bench/epg/GuideGenerator.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>

using namespace brevlin;

namespace {

constexpr int kChannels = 2000;
constexpr int kDays = 7;
const std::string kNodeDir = BREVLIN_EPG_NODE_DIR;
const std::string kBenchDir = BREVLIN_EPG_BENCH_DIR;

// In the middle of the guide's week.
DateTime benchNow() { return bench::guideStart().addDays(3).addSeconds(12 * 3600); }

long statusKb(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

QByteArray gzip(const QByteArray &plain) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(plain.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

bool writeFile(const std::string &path, const QByteArray &bytes) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const std::string &path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

XmltvParseJob jobFor(const QByteArray &bytes, bool gzipped, qint64 limit = XmltvParseJob::kByteLimit) {
    XmltvParseJob job;
    job.bytes = bytes;
    job.gzip = gzipped;
    job.byteLimit = limit;
    job.window = EpgWindow::around(benchNow());
    return job;
}

qsizetype programmeCount(const XmltvParseResult &r) {
    qsizetype n = 0;
    for (const auto &list : r.channels) n += list.size();
    return n;
}

// The reader alone: the same decoding and chunking, every token read, nothing kept.
qint64 barePass(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QXmlStreamReader reader;
    qint64 tokens = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 65536) {
        reader.addData(decoder(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(65536, bytes.size() - at))));
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
    }
    return tokens;
}

// Run as `epg_bench --peak <gz file>` in a fresh process: peak bytes above the size before parsing.
int measurePeak(const char *file) {
    const QByteArray bytes = readFile(file);
    const long before = statusKb("VmRSS:");
    const auto result = parseXmltv(jobFor(bytes, true, std::numeric_limits<qint64>::max()));
    const long peak = statusKb("VmHWM:");
    std::printf("{\"peakBytes\":%lld,\"programmes\":%lld,\"complete\":%d}\n", (peak - before) * 1024LL,
                (long long)programmeCount(result), result.isComplete() ? 1 : 0);
    return 0;
}

std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::optional<double> field(const std::string &json, const std::string &key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\":([0-9.eE+-]+)"))) return std::nullopt;
    return std::stod(m[1]);
}

struct Figures {
    double ms = 0;
    long long peakBytes = 0;
    long programmes = 0;
    bool timedOut = false;  // ms is then the time limit: a lower bound
};

constexpr int kNodeLimitSeconds = 420;

std::optional<Figures> nodeBaseline(const std::string &name, const std::string &file) {
    const auto started = std::chrono::steady_clock::now();
    const std::string out = run("cd '" + kNodeDir + "' && timeout " + std::to_string(kNodeLimitSeconds) +
                                " node --max-old-space-size=8192 bench.mjs '" + name + "' '" + file + "' 2>/dev/null");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto ms = field(out, "ms"), peak = field(out, "peakBytes"), count = field(out, "programmes");
    if (ms && peak && count) return Figures{*ms, (long long)*peak, (long)*count};
    if (elapsed >= kNodeLimitSeconds - 1) return Figures{kNodeLimitSeconds * 1000.0, 0, 0, true};
    return std::nullopt;
}

bool nodeReady() {
    if (std::system("command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1") != 0) {
        std::printf("Node.js baselines skipped: node or npm is not installed.\n");
        return false;
    }
    if (access((kNodeDir + "/node_modules/@iptv/xmltv").c_str(), F_OK) != 0 ||
        access((kNodeDir + "/node_modules/epg-parser").c_str(), F_OK) != 0) {
        std::printf("Installing the Node.js baselines with npm ci ...\n");
        if (std::system(("cd '" + kNodeDir + "' && npm ci --no-audit --no-fund --silent").c_str()) != 0) {
            std::printf("Node.js baselines skipped: npm ci failed.\n");
            return false;
        }
    }
    return true;
}

std::optional<long long> peakOf(const std::string &self, const std::string &gzFile) {
    const auto peak = field(run("'" + self + "' --peak '" + gzFile + "'"), "peakBytes");
    if (!peak) return std::nullopt;
    return (long long)*peak;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realMs;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            if (r.run_type == Run::RT_Iteration) realMs[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) return measurePeak(argv[2]);
    // This program again, for the memory figures in fresh processes.
    const std::string selfPath = std::string("/proc/") + std::to_string(getpid()) + "/exe";

    const std::string plainFile = kBenchDir + "/guide-2000x7.xml", gzFile = plainFile + ".gz";
    const std::string longGzFile = kBenchDir + "/guide-2000x28.xml.gz";
    const QByteArray plain = bench::generateGuide(kChannels, kDays);
    const QByteArray zipped = gzip(plain);
    if (!writeFile(plainFile, plain) || !writeFile(gzFile, zipped)) {
        std::fprintf(stderr, "cannot write the guide under %s\n", kBenchDir.c_str());
        return 1;
    }
    {
        const QByteArray longPlain = bench::generateGuide(kChannels, 4 * kDays);
        std::printf("Long guide: %.1f MB (%.1f MB gzip)\n", longPlain.size() / 1e6, double(gzip(longPlain).size()) / 1e6);
        if (!writeFile(longGzFile, gzip(longPlain))) return 1;
    }
    const double mb = plain.size() / 1e6;
    const auto check = parseXmltv(jobFor(plain, false));
    std::printf("Guide: %d channels x %d days, %.1f MB (%.1f MB gzip), %lld programmes in the window\n", kChannels, kDays, mb,
                zipped.size() / 1e6, (long long)programmeCount(check));

    std::map<std::string, Figures> node;
    if (nodeReady()) {
        for (const char *name : {"@iptv/xmltv", "epg-parser"}) {
            if (auto f = nodeBaseline(name, plainFile)) node[name] = *f;
            else std::printf("Node.js baseline %s failed to run (out of memory?); skipped.\n", name);
        }
    }
    const auto peak = peakOf(selfPath, gzFile);
    const auto longPeak = peakOf(selfPath, longGzFile);

    const qsizetype expected = programmeCount(check);
    benchmark::RegisterBenchmark("brevlin/parseXmltv/plain", [&](benchmark::State &state) {
        for (auto _ : state) {
            auto r = parseXmltv(jobFor(plain, false));
            if (programmeCount(r) != expected) state.SkipWithError("wrong programme count");
            benchmark::DoNotOptimize(r);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("brevlin/parseXmltv/gzip", [&](benchmark::State &state) {
        for (auto _ : state) benchmark::DoNotOptimize(parseXmltv(jobFor(zipped, true)));
        state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("bare/QXmlStreamReader/plain", [&](benchmark::State &state) {
        for (auto _ : state) benchmark::DoNotOptimize(barePass(plain));
        state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    for (const auto &[name, f] : node) {
        const double ms = f.ms;
        benchmark::RegisterBenchmark(("node/" + name).c_str(), [ms](benchmark::State &state) {
            for (auto _ : state) state.SetIterationTime(ms / 1000.0);
        })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    }

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.realMs["brevlin/parseXmltv/plain/iterations:3/real_time"];
    const double oursGz = reporter.realMs["brevlin/parseXmltv/gzip/iterations:3/real_time"];
    const double bare = reporter.realMs["bare/QXmlStreamReader/plain/iterations:3/real_time"];
    std::printf("\nSummary (%.1f MB)\n", mb);
    std::printf("  brevlin plain        %8.1f ms\n  brevlin gzip         %8.1f ms\n  bare reader pass     %8.1f ms\n", ours, oursGz, bare);
    const Figures *fastest = nullptr;
    std::string fastestName;
    for (const auto &[name, f] : node) {
        if (f.timedOut) std::printf("  %-20s > %6.0f ms   (stopped at the time limit)\n", name.c_str(), f.ms);
        else std::printf("  %-20s %8.1f ms   peak %lld MB   (%ld programmes)\n", name.c_str(), f.ms, f.peakBytes / 1'000'000, f.programmes);
        if (!fastest || f.ms < fastest->ms) fastest = &f, fastestName = name;
    }
    if (fastest && ours > 0)
        std::printf("  speed-up over the faster npm parser (%s): %s%.1fx (target >= 5x)\n", fastestName.c_str(),
                    fastest->timedOut ? "over " : "", fastest->ms / ours);
    if (bare > 0) std::printf("  ours over the bare pass: %.2fx (target <= 1.5x)\n", ours / bare);
    if (peak && longPeak)
        std::printf("  peak memory while parsing: %lld MB for the guide, %lld MB for the one four times as long\n", *peak / 1'000'000,
                    *longPeak / 1'000'000);
    return 0;
}
