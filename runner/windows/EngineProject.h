#pragma once
// What the runner tells the engine at start: where the application and its resources lie inside
// the data folder beside the executable, and the arguments for the application's entry.

#include "runner/windows/EngineEmbedding.h"

#include <string>
#include <vector>

namespace brevlin::runner {

struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring aotLibraryPath;
    std::vector<std::string> entrypointArguments;  // UTF-8, without the program name

    // The project whose files lie in `dataFolder`, a path relative to the executable's folder.
    static EngineProject forDataFolder(const std::wstring &dataFolder);

    // The project as the engine library receives it; it points into this project and into
    // `argumentPointers`, and is valid while both are unchanged.
    EngineProjectDesc describe(std::vector<const char *> &argumentPointers) const;
};

}  // namespace brevlin::runner
