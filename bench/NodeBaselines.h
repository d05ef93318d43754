#pragma once
// What the benchmarks with Node.js baselines share: the process's memory figures, running a
// command for its output, reading a number out of a one-line JSON report, installing the npm
// baselines from their lock file, and a reporter that keeps each run's time for the summary.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>

namespace brevlin::bench {

// A "VmRSS:"-style field of /proc/self/status, in kB; -1 when absent.
inline long statusKb(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

inline std::string runCommand(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::optional<double> jsonNumber(const std::string &json, const std::string &key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\":([0-9.eE+-]+)"))) return std::nullopt;
    return std::stod(m[1]);
}

// Installs the packages with `npm ci` into `dir` when one is missing; false (with a message) when
// node or npm is not there, the install fails, or BREVLIN_BENCH_NO_NODE is set.
inline bool nodeBaselinesReady(const std::string &dir, std::initializer_list<const char *> packages) {
    if (std::getenv("BREVLIN_BENCH_NO_NODE")) {
        std::printf("Node.js baselines skipped: BREVLIN_BENCH_NO_NODE is set.\n");
        return false;
    }
    if (std::system("command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1") != 0) {
        std::printf("Node.js baselines skipped: node or npm is not installed.\n");
        return false;
    }
    bool missing = false;
    for (const char *p : packages) missing = missing || access((dir + "/node_modules/" + p).c_str(), F_OK) != 0;
    if (missing) {
        std::printf("Installing the Node.js baselines with npm ci ...\n");
        if (std::system(("cd '" + dir + "' && npm ci --no-audit --no-fund --silent").c_str()) != 0) {
            std::printf("Node.js baselines skipped: npm ci failed.\n");
            return false;
        }
    }
    return true;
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

// One row per Node.js baseline, showing the milliseconds it measured in its own process.
inline void registerNodeRows(const std::map<std::string, double> &msByName) {
    for (const auto &[name, ms] : msByName)
        benchmark::RegisterBenchmark(("node/" + name).c_str(), [ms = ms](benchmark::State &state) {
            for (auto _ : state) state.SetIterationTime(ms / 1000.0);
        })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

// Runs every registered benchmark and prints the table; each run's real time by its name.
inline std::map<std::string, double> runBenchmarks(int &argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.realMs;
}

}  // namespace brevlin::bench
