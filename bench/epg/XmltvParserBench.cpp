// The XMLTV parser on one generated guide of 2,000 channels x 7 days, against the two npm parsers
// and a pass of expat (the reader underneath) that keeps nothing, plus hostile guides.
//
// Prints the Google Benchmark table, then the speed-up over the faster Node.js parser (target:
// at least 5x) and our time over the expat floor (target: within 1.5x). Ours is timed from the
// bytes, every channel wanted, with two windows: against Node's parsers, which build the whole
// guide, a window holding the whole guide (and the same programme count as theirs, or no
// ratio); against the floor, the window of a real load (now - 1 h to now + 36 h). The floor
// gives expat the same bytes in the same 64 KiB pieces with start, end and text handlers that
// only count, and the ratio is the median of single runs of both, alternated. A bare
// QXmlStreamReader pass is printed beside it for comparison. Node's parsers are timed from the
// already decoded string.
//
// Peak memory: a fresh process holds the gzip-compressed guide and parses it; the figure is the
// peak resident size minus the size before the parse, for the guide and for one four times as
// long (28 days, the same channels, so the same programmes fall in the window). Bounded memory
// shows as the two figures being alike.
//
// Hostile guides, each in a fresh process under the program's own inflated-size cap: a 256 MiB
// title, 6 million nested elements, a whitespace bomb up to the cap, a 16 MiB comment, and
// sixteen comments just under the token cap. Each prints its peak memory above the start (target:
// under 128 MB) and its time against the ordinary guide's time for as many bytes, the ordinary
// guide read as they are: gzip-compressed, under the cap, in a fresh process (median of three).
// A ratio whose side read nothing, or failed to run, is not printed, and the bench exits with 1. The Node
// baselines are installed with `npm ci` into bench/epg/node when missing, and skipped with a
// message when node or npm is not available.

#include "app/library/epg/XmltvParser.h"
#include "bench/NodeBaselines.h"
#include "bench/epg/GuideGenerator.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// A window holding every programme of the guide, as a parser that builds the whole guide keeps.
EpgWindow wholeGuide() { return {guideStart().addDays(-1), guideStart().addDays(4 * kDays + 1)}; }

XmltvParseJob jobFor(const QByteArray &bytes, bool gzipped, qint64 limit = XmltvParseJob::kByteLimit,
                     std::optional<EpgWindow> window = std::nullopt) {
    XmltvParseJob job;
    job.bytes = bytes;
    job.gzip = gzipped;
    job.byteLimit = limit;
    job.window = window.value_or(EpgWindow::around(benchNow()));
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

// The floor: expat alone over the same bytes and pieces, reporting every start, end and text to
// handlers that only count them, as any reader of the guide's programmes needs at the least.
struct ExpatCounts {
    qint64 starts = 0, ends = 0, textBytes = 0;
};
ExpatCounts bareExpatPass(const QByteArray &bytes) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    ExpatCounts counts;
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser, [](void *c, const XML_Char *, const XML_Char **) { ++static_cast<ExpatCounts *>(c)->starts; },
        [](void *c, const XML_Char *) { ++static_cast<ExpatCounts *>(c)->ends; });
    XML_SetCharacterDataHandler(parser, [](void *c, const XML_Char *, int n) { static_cast<ExpatCounts *>(c)->textBytes += n; });
    for (qsizetype at = 0; at < bytes.size(); at += 65536) {
        const int n = int(std::min<qsizetype>(65536, bytes.size() - at));
        if (XML_Parse(parser, bytes.constData() + at, n, at + n == bytes.size()) != XML_STATUS_OK) break;
    }
    XML_ParserFree(parser);
    return counts;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Ours and the floor in single runs, alternated (which goes first alternates too), so that both
// see the same machine from moment to moment: the medians of each and of the runs' ratios. Both
// run on this thread alone, so each run is timed by this thread's CPU time, which other work on
// a shared machine does not stretch as it stretches the wall clock.
struct Alternated {
    double oursMs = 0, floorMs = 0, ratio = 0, bestRatio = 0, worstRatio = 0;
    int runs = 0;
};
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
Alternated alternate(const QByteArray &bytes, int runs) {
    std::vector<double> ours, floor, ratios;
    const auto timed = [](auto &&f) {
        const double started = threadCpuMs();
        f();
        return threadCpuMs() - started;
    };
    for (int i = 0; i < runs; ++i) {
        const auto runOurs = [&] { return timed([&] { benchmark::DoNotOptimize(parseXmltv(jobFor(bytes, false))); }); };
        const auto runFloor = [&] { return timed([&] { benchmark::DoNotOptimize(bareExpatPass(bytes)); }); };
        double o, f;
        if (i % 2) f = runFloor(), o = runOurs();
        else o = runOurs(), f = runFloor();
        ours.push_back(o);
        floor.push_back(f);
        ratios.push_back(o / f);
    }
    Alternated a;
    a.runs = runs;
    a.oursMs = median(ours);
    a.floorMs = median(floor);
    a.ratio = median(ratios);
    a.bestRatio = *std::min_element(ratios.begin(), ratios.end());
    a.worstRatio = *std::max_element(ratios.begin(), ratios.end());
    return a;
}

// Gzip of segments, each repeated, deflated as a stream so that no inflated copy is ever held.
QByteArray gzipSegments(const std::vector<std::pair<QByteArray, qint64>> &segments) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    char buffer[1 << 16];
    const auto pump = [&](const QByteArray &in, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    for (const auto &[bytes, times] : segments)
        for (qint64 i = 0; i < times; ++i) pump(bytes, Z_NO_FLUSH);
    pump(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Run as `epg_bench --peak <gz file> [capped]` in a fresh process: peak bytes above the size
// before parsing, and the time; "capped" reads under the program's own inflated-size cap.
int measurePeak(const char *file, bool capped) {
    const QByteArray bytes = readFile(file);
    const long before = statusKb("VmRSS:");
    const auto started = std::chrono::steady_clock::now();
    const auto result = parseXmltv(jobFor(bytes, true, capped ? XmltvParseJob::kByteLimit : std::numeric_limits<qint64>::max()));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const long peak = statusKb("VmHWM:");
    std::printf("{\"peakBytes\":%lld,\"ms\":%.1f,\"programmes\":%lld,\"complete\":%d}\n%s\n", (peak - before) * 1024LL, ms,
                (long long)programmeCount(result), result.isComplete() ? 1 : 0,
                result.error.value_or(QString()).toUtf8().constData());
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

struct Hostile {
    const char *name;
    std::vector<std::pair<QByteArray, qint64>> segments;
};

// "YYYYMMDDhhmmss +0000" of the benchmark's now.
QByteArray nowStamp() {
    const CivilFields f = benchNow().fields();
    return QString::asprintf("%04d%02d%02d%02d%02d%02d +0000", f.year, f.month, f.day, f.hour, f.minute, f.second).toLatin1();
}

std::vector<Hostile> hostileGuides() {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<programme start=\"" + nowStamp() +
                            "\" channel=\"one\"><title>First</title></programme>\n";
    const QByteArray mib(1 << 20, 'x');
    return {
        {"a 256 MiB title", {{head + "<programme start=\"" + nowStamp() + "\" channel=\"one\"><title>", 1},
                             {QByteArray(1 << 20, 'T'), 256},
                             {"</title></programme>\n</tv>\n", 1}}},
        {"6 million nested elements", {{head, 1}, {"<a>", 6'000'000}, {"</tv>\n", 1}}},
        {"a whitespace bomb to the cap", {{head, 1}, {QByteArray(1 << 20, ' '), 640}, {"</tv>\n", 1}}},
        {"a 16 MiB comment", {{head + "<!--", 1}, {mib, 16}, {"-->\n</tv>\n", 1}}},
        {"16 comments under the token cap", {{head, 1}, {"<!--" + mib.left((1 << 20) - 16) + "-->\n", 16}, {"</tv>\n", 1}}},
    };
}

qint64 inflatedSize(const Hostile &h) {
    qint64 n = 0;
    for (const auto &[bytes, times] : h.segments) n += bytes.size() * times;
    return n;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--peak") == 0) return measurePeak(argv[2], argc == 4);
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
    const qsizetype expectedWhole = programmeCount(parseXmltv(jobFor(plain, false, XmltvParseJob::kByteLimit, wholeGuide())));
    // Every programme the guide holds, as the npm parsers build them: else the window kept fewer.
    const qsizetype inGuide = plain.count("<programme ");
    std::printf("  %lld programmes read with the whole guide's window, of %lld in the guide\n", (long long)expectedWhole,
                (long long)inGuide);
    benchmark::RegisterBenchmark("brevlin/parseXmltv/plain/whole_guide", [&](benchmark::State &state) {
        for (auto _ : state) {
            auto r = parseXmltv(jobFor(plain, false, XmltvParseJob::kByteLimit, wholeGuide()));
            if (programmeCount(r) != expectedWhole) state.SkipWithError("wrong programme count");
            benchmark::DoNotOptimize(r);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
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
    benchmark::RegisterBenchmark("floor/expat/plain", [&](benchmark::State &state) {
        for (auto _ : state) benchmark::DoNotOptimize(bareExpatPass(plain));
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
    const double oursWhole = times["brevlin/parseXmltv/plain/whole_guide/iterations:3/real_time"];
    const double oursGz = times["brevlin/parseXmltv/gzip/iterations:3/real_time"];
    const double bare = times["floor/expat/plain/iterations:3/real_time"];
    const double bareQt = times["bare/QXmlStreamReader/plain/iterations:3/real_time"];
    const ExpatCounts floorCounts = bareExpatPass(plain);
    // A ratio over a guide with nothing in it would measure nothing.
    const bool measurable = !plain.isEmpty() && expected > 0 && floorCounts.starts > 0 && floorCounts.ends == floorCounts.starts;
    const Alternated alternated = measurable ? alternate(plain, 21) : Alternated{};
    bool complete = true;
    std::printf("\nSummary (%.1f MB)\n", mb);
    std::printf("  brevlin plain, whole guide %8.1f ms   (%lld programmes)\n", oursWhole, (long long)expectedWhole);
    std::printf("  brevlin plain        %8.1f ms\n  brevlin gzip         %8.1f ms\n  expat floor pass     %8.1f ms\n"
                "  bare Qt reader pass  %8.1f ms\n",
                ours, oursGz, bare, bareQt);
    const Figures *fastest = nullptr;
    std::string fastestName;
    for (const auto &[name, f] : node) {
        if (f.timedOut) std::printf("  %-20s > %6.0f ms   (stopped at the time limit)\n", name.c_str(), f.ms);
        else std::printf("  %-20s %8.1f ms   peak %lld MB   (%ld programmes)\n", name.c_str(), f.ms, f.peakBytes / 1'000'000, f.programmes);
        if (!fastest || f.ms < fastest->ms) fastest = &f, fastestName = name;
    }
    // The same window on both sides: every programme, as many as the npm parser found.
    if (oursWhole <= 0 || expectedWhole != inGuide) {
        std::printf("  no speed-up over the npm parsers: ours did not read the whole guide\n");
        complete = false;
    } else if (!fastest) {
        std::printf("  no speed-up over the npm parsers: none ran\n");
    } else if (!fastest->timedOut && fastest->programmes != expectedWhole) {
        std::printf("  no speed-up over the npm parsers: they read another number of programmes\n");
        complete = false;
    } else {
        const double speedUp = fastest->ms / oursWhole;
        std::printf("  speed-up over the faster npm parser (%s), whole guide on both sides: %s%.1fx (target >= 5x: %s)\n",
                    fastestName.c_str(), fastest->timedOut ? "over " : "", speedUp, speedUp >= 5 ? "met" : "NOT met");
    }
    if (!measurable) {
        std::printf("  no ratio over the expat floor: the guide holds no programmes to read\n");
        complete = false;
    } else {
        std::printf("  the expat floor (start, end and text handlers): %lld starts, %lld ends, %lld text bytes\n",
                    (long long)floorCounts.starts, (long long)floorCounts.ends, (long long)floorCounts.textBytes);
        std::printf("  ours over the expat floor: %.2fx (target <= 1.5x: %s), median of %d alternated single runs "
                    "(CPU %.1f ms against %.1f ms; runs from %.2fx to %.2fx)\n",
                    alternated.ratio, alternated.ratio <= 1.5 ? "met" : "NOT met", alternated.runs, alternated.oursMs,
                    alternated.floorMs, alternated.bestRatio, alternated.worstRatio);
    }
    if (measurable && bareQt > 0) std::printf("  ours over the bare Qt reader pass: %.2fx\n", ours / bareQt);
    if (peak && longPeak)
        std::printf("  peak memory while parsing: %lld MB for the guide, %lld MB for the one four times as long\n", *peak / 1'000'000,
                    *longPeak / 1'000'000);

    // Hostile guides, after the timed runs so that their files do not crowd the machine before.
    // Their baseline is the ordinary guide read the same way: gzip, capped, in a fresh process.
    std::vector<double> ordinaryMs;
    for (int i = 0; i < 3; ++i) {
        const std::string out = runCommand("'" + selfPath + "' --peak '" + gzFile + "' capped");
        const auto ms = jsonNumber(out, "ms"), count = jsonNumber(out, "programmes"), whole = jsonNumber(out, "complete");
        if (ms && count && whole && qsizetype(*count) == expected && *whole == 1) ordinaryMs.push_back(*ms);
    }
    if (ordinaryMs.size() != 3) {
        std::printf("\nHostile guides: no ratios, the ordinary gzip guide did not read whole in a fresh process\n");
        return 1;
    }
    const double msPerByte = median(ordinaryMs) / double(plain.size());
    std::printf("\nHostile guides (each in a fresh process; target: peak under 128 MB, time linear; against the ordinary"
                " guide's %.1f ms for %.1f MB, gzip, in a fresh process)\n",
                median(ordinaryMs), mb);
    for (const Hostile &h : hostileGuides()) {
        const std::string file = kBenchDir + "/hostile.xml.gz";
        const QByteArray gz = gzipSegments(h.segments);
        if (!writeFile(file, gz)) return 1;
        const std::string out = runCommand("'" + selfPath + "' --peak '" + file + "' capped");
        const auto hp = jsonNumber(out, "peakBytes"), hms = jsonNumber(out, "ms");
        const std::string why = out.substr(out.find('\n') == std::string::npos ? out.size() : out.find('\n') + 1);
        const double inflated = double(inflatedSize(h));
        if (hp && hms)
            std::printf("  %-34s %7.1f MB (%5.1f MB gzip): peak %4lld MB, %7.1f ms = %5.2fx the ordinary guide's time for as many bytes; %s",
                        h.name, inflated / 1e6, gz.size() / 1e6, (long long)*hp / 1'000'000, *hms, *hms / (msPerByte * inflated),
                        why.empty() || why == "\n" ? "read whole\n" : ("stopped: " + why).c_str());
        else {
            std::printf("  %-34s failed to run\n", h.name);
            complete = false;
        }
        std::remove(file.c_str());
    }
    return complete ? 0 : 1;
}
