#pragma once
// A console for a GUI program that has none: started under a debugger, the program writes its
// output where the developer sees it.

#include "runner/windows/EngineEmbedding.h"

namespace brevlin::runner {

// Opens a console for the process and points standard output and error at it; the engine
// library's streams follow when `library` is given. Does nothing when no console can be made.
void attachNewConsole(EngineLibrary *library);

}  // namespace brevlin::runner
