// brevlin.exe: prepares the process (console, COM), describes the engine project for the data
// folder beside the executable, creates the host window in which the engine runs the
// application, and runs the message loop until the window is closed.
// Exit code: 0 after the loop ends, 1 when the engine library, the window or the engine cannot
// be had.

#include "runner/windows/CommandLine.h"
#include "runner/windows/Console.h"
#include "runner/windows/EngineLibraryLoader.h"
#include "runner/windows/HostWindow.h"
#include "runner/windows/NativePlugins.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>

using namespace brevlin::runner;

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    // Loaded first: a new console hands its streams to the library too.
    std::wstring loadError;
    EngineLibrary *library = loadEngineLibrary(executableFolder() + L"\\" + kEngineLibraryFileName, loadError);

    // Started from a shell, the output goes to its console; started normally there is none.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachNewConsole(library);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = EngineProject::forDataFolder(L"data");
    project.entrypointArguments = commandLineArguments();

    if (!library) {
        std::fprintf(stderr, "brevlin: %s\n", utf8FromUtf16(loadError.c_str()).c_str());
        return 1;
    }
    auto window = std::make_unique<HostWindow>(*library, std::move(project), kNativePlugins);
    if (!window->BuildWindow(L"Brevlin", {10, 10}, {1280, 720})) {
        window.reset();
        std::fprintf(stderr, "brevlin: the window or the engine cannot be created\n");
        return 1;
    }
    window->SetQuitOnClose(true);

    MSG message;
    // GetMessage answers -1 on a failure; that ends the loop like the quit message.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return 0;
}
