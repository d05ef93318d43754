/*
 * Opens a console, reopens the C output streams on it, then realigns the C++ streams and, last,
 * the engine library's own.
 */
#include "runner/windows/Console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace brevlin::runner {

void attachNewConsole(EngineLibrary *library) {
    if (!AllocConsole()) return;
    if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    if (library) library->resyncOutputStreams();
}

}  // namespace brevlin::runner
