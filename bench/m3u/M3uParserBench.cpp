// The M3U parser against the two npm parsers on one generated 200,000-entry playlist.
//
// Prints the Google Benchmark table, then the speed-up over the faster Node.js parser (target:
// at least 3x) and each parser's peak memory as a multiple of the file size (target for ours:
// under 2x). Times cover the parse only: ours from the file's bytes (UTF-8 decoding included),
// Node's from the already decoded string. Peak memory is the peak resident size of a fresh
// process minus its size before the file was read, so it includes the file held in memory.
// The Node baselines are installed with `npm ci` into bench/m3u/node when missing and skipped,
// with a message, when node or npm is not available.

#include "app/sources/m3u/PlaylistBytes.h"
#include "bench/NodeBaselines.h"
#include "bench/m3u/PlaylistGenerator.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace brevlin;
using namespace brevlin::bench;

namespace {

constexpr int kEntries = 200'000;
const std::string kNodeDir = BREVLIN_M3U_NODE_DIR;

QByteArray readFile(const std::string &path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Our parse in a fresh child process; returns the peak bytes above the size before reading.
std::optional<long long> ownPeakBytes(const std::string &file) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = statusKb("VmRSS:");
        const QByteArray bytes = readFile(file);
        const auto outcome = parsePlaylistBytes({bytes, false, {}});
        const long peak = statusKb("VmHWM:");
        const long long result = (peak - before) * 1024LL * (outcome.playlist.channels.size() == kEntries ? 1 : -1);
        (void)!write(fds[1], &result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    long long result = 0;
    const bool ok = read(fds[0], &result, sizeof result) == sizeof result;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (!ok || result < 0) return std::nullopt;
    return result;
}

struct NodeFigures {
    double medianMs = 0;
    long long peakBytes = 0;
    long channels = 0;
};

std::optional<NodeFigures> nodeBaseline(const std::string &name, const std::string &file) {
    const std::string base = "cd '" + kNodeDir + "' && node bench.mjs '" + name + "' '" + file + "' ";
    const std::string timed = runCommand(base + "3 2>/dev/null");
    const std::string single = runCommand(base + "1 2>/dev/null");  // a fresh process for the memory figure
    const auto ms = jsonNumber(timed, "medianMs");
    const auto peak = jsonNumber(single, "peakBytes");
    const auto channels = jsonNumber(timed, "channels");
    if (!ms || !peak || !channels) return std::nullopt;
    return NodeFigures{*ms, (long long)*peak, (long)*channels};
}

}  // namespace

int main(int argc, char **argv) {
    const std::string file = std::string(BREVLIN_M3U_BENCH_DIR) + "/playlist-200k.m3u";
    const QByteArray playlist = generatePlaylist(kEntries);
    {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::WriteOnly) || f.write(playlist) != playlist.size()) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    const double fileMb = playlist.size() / 1e6;
    std::printf("Playlist: %d entries, %.1f MB (%s)\n", kEntries, fileMb, file.c_str());

    std::map<std::string, NodeFigures> node;
    if (nodeBaselinesReady(kNodeDir, {"@iptv/playlist", "iptv-playlist-parser"})) {
        for (const char *name : {"@iptv/playlist", "iptv-playlist-parser"}) {
            if (auto f = nodeBaseline(name, file)) node[name] = *f;
            else std::printf("Node.js baseline %s failed to run; skipped.\n", name);
        }
    }
    const auto ownPeak = ownPeakBytes(file);

    benchmark::RegisterBenchmark("brevlin/parsePlaylistBytes", [&](benchmark::State &state) {
        for (auto _ : state) {
            auto outcome = parsePlaylistBytes({playlist, false, {}});
            if (outcome.playlist.channels.size() != kEntries) state.SkipWithError("wrong channel count");
            benchmark::DoNotOptimize(outcome);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * playlist.size());
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    std::map<std::string, double> nodeMs;
    for (const auto &[name, f] : node) nodeMs[name] = f.medianMs;
    registerNodeRows(nodeMs);
    auto times = runBenchmarks(argc, argv);

    const double ours = times["brevlin/parsePlaylistBytes/iterations:5/real_time"];
    std::printf("\nSummary (%.1f MB, %d entries)\n", fileMb, kEntries);
    std::printf("  brevlin              %8.1f ms   peak %s\n", ours,
                ownPeak ? (std::to_string(*ownPeak / 1'000'000) + " MB = " + std::to_string(double(*ownPeak) / playlist.size()).substr(0, 4) + "x file").c_str() : "n/a");
    const NodeFigures *fastest = nullptr;
    std::string fastestName;
    for (const auto &[name, f] : node) {
        std::printf("  %-20s %8.1f ms   peak %lld MB = %.2fx file   (%ld channels)\n", name.c_str(), f.medianMs, f.peakBytes / 1'000'000,
                    double(f.peakBytes) / playlist.size(), f.channels);
        if (!fastest || f.medianMs < fastest->medianMs) fastest = &f, fastestName = name;
    }
    if (fastest && ours > 0)
        std::printf("  speed-up over the faster baseline (%s): %.1fx (target >= 3x)\n", fastestName.c_str(), fastest->medianMs / ours);
    if (ownPeak) std::printf("  peak memory: %.2fx the file size (target < 2x)\n", double(*ownPeak) / playlist.size());
    return 0;
}
