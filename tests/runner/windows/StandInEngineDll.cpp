// brevlin_engine.dll for tests of the whole program: the stand-in engine, drawing its first
// frame from the message loop. When the first frame is on screen it writes what the program gave
// it to the file named by BREVLIN_STANDIN_REPORT and closes the window.
// BREVLIN_STANDIN_DPI sets the DPI it reports; BREVLIN_STANDIN_NO_VIEW makes it start without a view.

#include "runner/windows/CommandLine.h"
#include "tests/runner/windows/StandInEngine.h"

#include <objbase.h>

#include <cstdio>
#include <string>

using brevlin::runner::EngineLibrary;
using brevlin::runner::utf8FromUtf16;
using brevlin::runner::testing::StandInController;
using brevlin::runner::testing::StandInEngineLibrary;

namespace {

// Gives an empty string for a variable that is unset, empty or too long. On success the call
// returns the length without the terminator, at most 1023 here; for a longer value it returns the
// size needed, which is 1024 or more.
std::wstring environment(const wchar_t *name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Finds the thread's COM apartment by asking for a single-threaded one. S_FALSE means it already
// was one, RPC_E_CHANGED_MODE that it is multithreaded, and S_OK that COM was not yet initialized.
// S_FALSE counts as success too and must be balanced by CoUninitialize; a failure must not be.
const char *comApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) CoUninitialize();
    return result == S_FALSE ? "sta" : result == RPC_E_CHANGED_MODE ? "mta" : "none";
}

struct Report {
    bool visibleBeforeFrame = true;
    const char *apartment = "";
};

// Writes one line per fact, a keyword and its values, with a line for each argument and plugin.
// Without a path, or when the file cannot be opened, nothing is written.
void writeReport(const StandInEngineLibrary &library, const Report &report, HWND root) {
    const std::wstring path = environment(L"BREVLIN_STANDIN_REPORT");
    if (path.empty()) return;
    FILE *file = _wfopen(path.c_str(), L"wb");
    if (!file) return;
    const auto &log = library.log;
    std::fprintf(file, "assets %s\n", utf8FromUtf16(log.assetsPath.c_str()).c_str());
    std::fprintf(file, "icu %s\n", utf8FromUtf16(log.icuDataPath.c_str()).c_str());
    std::fprintf(file, "aot %s\n", utf8FromUtf16(log.aotLibraryPath.c_str()).c_str());
    for (const auto &argument : log.arguments) std::fprintf(file, "argument %s\n", argument.c_str());
    for (const auto &plugin : log.plugins) std::fprintf(file, "plugin %s\n", plugin.c_str());
    wchar_t title[256] = L"";
    GetWindowTextW(root, title, 256);
    std::fprintf(file, "title %s\n", utf8FromUtf16(title).c_str());
    RECT rect;
    GetWindowRect(root, &rect);
    std::fprintf(file, "window %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    // A client rectangle starts at 0, 0, so right and bottom are its size; the window rectangle
    // above is in screen coordinates.
    RECT client;
    GetClientRect(root, &client);
    std::fprintf(file, "client %ld %ld\n", client.right, client.bottom);
    std::fprintf(file, "view %d %d\n", log.width, log.height);
    std::fprintf(file, "visible-before-frame %d\n", report.visibleBeforeFrame ? 1 : 0);
    std::fprintf(file, "visible-after-frame %d\n", IsWindowVisible(root) ? 1 : 0);
    std::fprintf(file, "apartment %s\n", report.apartment);
    std::fclose(file);
}

StandInEngineLibrary &library() {
    // Options are read from the environment at the first call only. The library is returned as a
    // temporary and built in place, since its vector of unique_ptr could not be copied.
    static StandInEngineLibrary instance = [] {
        StandInEngineLibrary::Options options;
        options.autoDraw = true;
        if (const auto dpi = environment(L"BREVLIN_STANDIN_DPI"); !dpi.empty()) options.dpi = std::stoul(dpi);
        // Any non-empty value counts, even "0". Without a view forceRedraw posts no draw message,
        // so no report is written.
        options.hasView = environment(L"BREVLIN_STANDIN_NO_VIEW").empty();
        return StandInEngineLibrary(options);
    }();
    static Report report;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        instance.beforeFrame = [](StandInController &controller) {
            // Taken before the frame's callback, in which the host may show the window. GA_ROOT
            // climbs from the view to the top-level window.
            report.visibleBeforeFrame = IsWindowVisible(GetAncestor(controller.nativeWindow(), GA_ROOT));
            report.apartment = comApartment();
        };
        instance.afterFrame = [](StandInController &controller) {
            HWND root = GetAncestor(controller.nativeWindow(), GA_ROOT);
            writeReport(instance, report, root);
            // Posted, so the window closes after drawFrame has returned and not while the
            // controller is still on the call stack.
            PostMessageW(root, WM_CLOSE, 0, 0);
        };
    }
    return instance;
}

}  // namespace

// The caller gets a pointer to a static object and must not delete it.
extern "C" __declspec(dllexport) EngineLibrary *brevlin_engine_library() { return &library(); }
