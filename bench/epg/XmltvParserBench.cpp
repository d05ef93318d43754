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
#include "bench/NodeBaselines.h"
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
using namespace brevlin::bench;

namespace {

constexpr int kChannels = 2000;
constexpr int kDays = 7;
const std::string kNodeDir = BREVLIN_EPG_NODE_DIR;
const std::string kBenchDir = BREVLIN_EPG_BENCH_DIR;

// In the middle of the guide's week.
DateTime benchNow() { return guideStart().addDays(3).addSeconds(12 * 3600); }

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

struct Figures {
    double ms = 0;
    long long peakBytes = 0;
    long programmes = 0;
    bool timedOut = false;  // ms is then the time limit: a lower bound
};

constexpr int kNodeLimitSeconds = 420;

std::optional<Figures> nodeBaseline(const std::string &name, const std::string &file) {
    const auto started = std::chrono::steady_clock::now();
    const std::string out = runCommand("cd '" + kNodeDir + "' && timeout " + std::to_string(kNodeLimitSeconds) +
                                " node --max-old-space-size=8192 bench.mjs '" + name + "' '" + file + "' 2>/dev/null");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto ms = jsonNumber(out, "ms"), peak = jsonNumber(out, "peakBytes"), count = jsonNumber(out, "programmes");
    if (ms && peak && count) return Figures{*ms, (long long)*peak, (long)*count};
    if (elapsed >= kNodeLimitSeconds - 1) return Figures{kNodeLimitSeconds * 1000.0, 0, 0, true};
    return std::nullopt;
}

std::optional<long long> peakOf(const std::string &self, const std::string &gzFile) {
    const auto peak = jsonNumber(runCommand("'" + self + "' --peak '" + gzFile + "'"), "peakBytes");
    if (!peak) return std::nullopt;
    return (long long)*peak;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) return measurePeak(argv[2]);
    // This program again, for the memory figures in fresh processes.
    const std::string selfPath = std::string("/proc/") + std::to_string(getpid()) + "/exe";

    const std::string plainFile = kBenchDir + "/guide-2000x7.xml", gzFile = plainFile + ".gz";
    const std::string longGzFile = kBenchDir + "/guide-2000x28.xml.gz";
    const QByteArray plain = generateGuide(kChannels, kDays);
    const QByteArray zipped = gzip(plain);
    if (!writeFile(plainFile, plain) || !writeFile(gzFile, zipped)) {
        std::fprintf(stderr, "cannot write the guide under %s\n", kBenchDir.c_str());
        return 1;
    }
    {
        const QByteArray longPlain = generateGuide(kChannels, 4 * kDays);
        std::printf("Long guide: %.1f MB (%.1f MB gzip)\n", longPlain.size() / 1e6, double(gzip(longPlain).size()) / 1e6);
        if (!writeFile(longGzFile, gzip(longPlain))) return 1;
    }
    const double mb = plain.size() / 1e6;
    const auto check = parseXmltv(jobFor(plain, false));
    std::printf("Guide: %d channels x %d days, %.1f MB (%.1f MB gzip), %lld programmes in the window\n", kChannels, kDays, mb,
                zipped.size() / 1e6, (long long)programmeCount(check));

    std::map<std::string, Figures> node;
    if (nodeBaselinesReady(kNodeDir, {"@iptv/xmltv", "epg-parser"})) {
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
    std::map<std::string, double> nodeMs;
    for (const auto &[name, f] : node) nodeMs[name] = f.ms;
    registerNodeRows(nodeMs);
    auto times = runBenchmarks(argc, argv);

    const double ours = times["brevlin/parseXmltv/plain/iterations:3/real_time"];
    const double oursGz = times["brevlin/parseXmltv/gzip/iterations:3/real_time"];
    const double bare = times["bare/QXmlStreamReader/plain/iterations:3/real_time"];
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
