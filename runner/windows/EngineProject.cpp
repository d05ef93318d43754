/*
 * Builds the engine's start description: paths from the data folder, then the same project as
 * plain C pointers.
 */
#include "runner/windows/EngineProject.h"

namespace brevlin::runner {

EngineProject EngineProject::forDataFolder(const std::wstring &dataFolder) {
    // The engine library fixes these names inside the data folder.
    return EngineProject{dataFolder + L"\\assets", dataFolder + L"\\icudtl.dat", dataFolder + L"\\app.dll", {}};
}

EngineProjectDesc EngineProject::describe(std::vector<const char *> &argumentPointers) const {
    argumentPointers.clear();
    for (const auto &argument : entrypointArguments) argumentPointers.push_back(argument.c_str());
    // The array's address is taken only after the loop, because push_back may move the array.
    return EngineProjectDesc{assetsPath.c_str(), icuDataPath.c_str(), aotLibraryPath.c_str(),
                             argumentPointers.data(), static_cast<int>(argumentPointers.size())};
}

}  // namespace brevlin::runner
