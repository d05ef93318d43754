#pragma once
// Finds the engine library beside the executable.

#include "runner/windows/EngineEmbedding.h"

#include <string>

namespace brevlin::runner {

// The folder of the running executable, without a trailing separator.
std::wstring executableFolder();

// Loads the library at `path` (a full path, so that no other folder is searched for it; its own
// dependencies are looked for beside it) and answers its EngineLibrary. Null, with `error` set,
// when it cannot be loaded or lacks its entry. The library stays loaded until the process ends.
EngineLibrary *loadEngineLibrary(const std::wstring &path, std::wstring &error);

}  // namespace brevlin::runner
