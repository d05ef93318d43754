#pragma once
// The runner's seam to the UI toolkit's engine library on Windows.
//
// The engine library is brevlin_engine.dll beside brevlin.exe. It exports one C function,
// kEngineLibrarySymbol, that answers its EngineLibrary. Everything the host window needs from
// the engine goes through the interfaces below: create a view controller for the client area
// (which starts the engine with the project), reach its engine and its view, offer it every
// top-level window message, reload the system fonts, learn when a frame is drawn or the
// application's root is attached, register native plug-ins by name, and ask a monitor's DPI.
//
// ABI: the interfaces are pure virtual, keep no destructor in their tables and use only C types
// (UTF-16 paths, UTF-8 names, function pointers with a context), so the library may come from
// another C++ compiler than the runner, as COM interfaces may. The runner never deletes what the
// library made; it calls release().
//
// Threads: every call is made on the UI thread (the COM apartment thread that runs the message
// loop). The library runs the callbacks on that thread, from the message loop.
//
// Lifetimes: the EngineLibrary lives until the process ends. A view controller lives until its
// release(), which shuts its engine down and destroys its view's window; its engine and view
// belong to it and go with it. No callback runs after release().

#include <windows.h>

namespace brevlin::runner {

// The engine start description as the library receives it. The paths are relative to the
// executable's folder, which the engine resolves them against.
struct EngineProjectDesc {
    const wchar_t *assetsPath;
    const wchar_t *icuDataPath;
    const wchar_t *aotLibraryPath;
    const char *const *arguments;  // UTF-8, without the program name
    int argumentCount;
};

using EngineCallback = void (*)(void *context);

class EngineView {
public:
    // The view's window, a child window that the host makes its child content.
    virtual HWND nativeWindow() = 0;
    // Asks for a frame even when nothing in the application changed.
    virtual void forceRedraw() = 0;

protected:
    ~EngineView() = default;
};

class EmbeddedEngine {
public:
    // Registers the library's native plug-in `name` with the registrar the engine keeps for that
    // name. The plug-ins are built with the engine, since they speak its message channels; the
    // runner decides which are registered and in which order. False when the library has no
    // plug-in of that name.
    virtual bool registerPlugin(const char *name) = 0;
    virtual void reloadSystemFonts() = 0;
    // Whether frames are drawn while the host window is hidden. An engine that draws only into a
    // visible window reports no frame before the window is shown; such an engine reports the
    // application's root instead.
    virtual bool drawsWhileHidden() = 0;
    // `callback` runs once, after the next frame has been drawn.
    virtual void setNextFrameCallback(EngineCallback callback, void *context) = 0;
    // `callback` runs once the application has attached its root (soon after this call when it
    // already has).
    virtual void setRootAttachedCallback(EngineCallback callback, void *context) = 0;

protected:
    ~EmbeddedEngine() = default;
};

class EngineViewController {
public:
    // Null when the engine did not start or has no view.
    virtual EmbeddedEngine *engine() = 0;
    virtual EngineView *view() = 0;
    // Offers a message of the top-level window to the engine first. True when the engine
    // answered it; *result then holds the answer for the window procedure.
    virtual bool handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                             LRESULT *result) = 0;
    virtual void release() = 0;

protected:
    ~EngineViewController() = default;
};

class EngineLibrary {
public:
    // Starts an engine for `project` with a view of width x height physical pixels; `project`
    // and what it points to are valid only during the call. Null, or a controller without engine
    // or view, when it cannot.
    virtual EngineViewController *createViewController(int width, int height, const EngineProjectDesc &project) = 0;
    // The DPI of `monitor` as the engine scales by it.
    virtual UINT monitorDpi(HMONITOR monitor) = 0;
    // The C runtime's standard files were reopened (a console was attached): the library's own
    // runtime and streams follow.
    virtual void resyncOutputStreams() = 0;

protected:
    ~EngineLibrary() = default;
};

extern "C" {
using EngineLibraryEntry = EngineLibrary *(*)();
}
inline constexpr const char *kEngineLibrarySymbol = "brevlin_engine_library";
inline constexpr const wchar_t *kEngineLibraryFileName = L"brevlin_engine.dll";

}  // namespace brevlin::runner
