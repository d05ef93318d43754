#pragma once
// The process's resident memory from /proc, for the benchmarks' peak-memory figures.

#include <cstring>
#include <fstream>
#include <string>

namespace brevlin::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
inline long statusKb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Starts the peak (VmHWM) again from the current resident size.
inline void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

}  // namespace brevlin::bench
