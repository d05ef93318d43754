#pragma once
// The program's window: a Win32Window whose child content is the engine's view. It starts the
// engine for its client area, registers the native plug-ins, gives every window message to the
// engine first and becomes visible when the engine has a frame to show. Closing it shuts the
// engine down.

#include "runner/windows/EngineEmbedding.h"
#include "runner/windows/EngineProject.h"
#include "runner/windows/Win32Window.h"

#include <memory>
#include <span>

namespace brevlin::runner {

class HostWindow : public Win32Window {
public:
    // `library` and `plugins` (names, in the order of registration) outlive the window, which
    // is scaled by the DPI the engine reports.
    HostWindow(EngineLibrary &library, EngineProject project, std::span<const char *const> plugins,
               WindowSystem system = WindowSystem::real());
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool HandleCreated() override;
    void HandleDestroyed() override;

private:
    struct Release {
        void operator()(EngineViewController *controller) const { controller->release(); }
    };
    static void showOnce(void *self);

    EngineLibrary &m_library;
    EngineProject m_project;
    std::span<const char *const> m_plugins;
    std::unique_ptr<EngineViewController, Release> m_viewController;
    bool m_shown = false;
};

}  // namespace brevlin::runner
