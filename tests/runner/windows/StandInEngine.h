#pragma once
// A stand-in for the engine library: a plain child window takes the engine view's place, and the
// library records what the host window asks of it. Tests decide when a frame is drawn and when
// the application's root is attached; with autoDraw, a requested redraw draws a frame from the
// message loop, as an engine that draws while hidden would.

#include "runner/windows/EngineEmbedding.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brevlin::runner::testing {

class StandInEngineLibrary;

class StandInController final : public EngineViewController, public EmbeddedEngine, public EngineView {
public:
    StandInController(StandInEngineLibrary &library, int width, int height);
    ~StandInController();

    // EngineViewController
    EmbeddedEngine *engine() override;
    EngineView *view() override;
    bool handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     LRESULT *result) override;
    void release() override;
    // EmbeddedEngine
    bool registerPlugin(const char *name) override;
    void reloadSystemFonts() override;
    bool drawsWhileHidden() override;
    void setNextFrameCallback(EngineCallback callback, void *context) override;
    void setRootAttachedCallback(EngineCallback callback, void *context) override;
    // EngineView
    HWND nativeWindow() override { return m_window; }
    void forceRedraw() override;

    // What a test drives: a frame drawn, the root attached (each runs its callback once).
    void drawFrame();
    void attachRoot();

    bool released() const { return m_released; }

private:
    static LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void touch();  // counts a call made after release

    StandInEngineLibrary &m_library;
    HWND m_window = nullptr;
    EngineCallback m_frameCallback = nullptr;
    void *m_frameContext = nullptr;
    EngineCallback m_rootCallback = nullptr;
    void *m_rootContext = nullptr;
    bool m_released = false;
};

class StandInEngineLibrary final : public EngineLibrary {
public:
    struct Options {
        UINT dpi = USER_DEFAULT_SCREEN_DPI;
        bool answersController = true;  // false: createViewController answers null
        bool startsEngine = true;
        bool hasView = true;
        bool drawsWhileHidden = true;
        bool autoDraw = false;
        std::set<std::string> missingPlugins;
        std::set<UINT> answeredMessages;  // answered by the engine with kEngineAnswer
    };
    static constexpr LRESULT kEngineAnswer = 0x5eed;

    // What the host asked for.
    struct Log {
        int width = 0;
        int height = 0;
        std::wstring assetsPath, icuDataPath, aotLibraryPath;
        std::vector<std::string> arguments;
        std::vector<std::string> plugins;
        std::vector<UINT> messages;
        int fontReloads = 0;
        int redraws = 0;
        int callsAfterRelease = 0;
    };

    StandInEngineLibrary() = default;
    explicit StandInEngineLibrary(Options options) : options(std::move(options)) {}
    ~StandInEngineLibrary();

    EngineViewController *createViewController(int width, int height, const EngineProjectDesc &project) override;
    UINT monitorDpi(HMONITOR) override { return options.dpi; }
    void resyncOutputStreams() override {}

    // The controller not yet released, if any.
    StandInController *current() const;
    int liveControllers() const;

    Options options;
    Log log;
    // Run around a frame's callback (in which the host shows the window).
    std::function<void(StandInController &)> beforeFrame;
    std::function<void(StandInController &)> afterFrame;

private:
    friend class StandInController;
    // Released controllers stay until the library goes, so a late call is counted, not a crash.
    std::vector<std::unique_ptr<StandInController>> m_controllers;
};

}  // namespace brevlin::runner::testing
