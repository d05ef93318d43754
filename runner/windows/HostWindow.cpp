#include "runner/windows/HostWindow.h"

namespace brevlin::runner {

namespace {

WindowSystem withEngineDpi(WindowSystem system, EngineLibrary &library) {
    system.monitorDpi = [&library](HMONITOR monitor) { return library.monitorDpi(monitor); };
    return system;
}

}  // namespace

HostWindow::HostWindow(EngineLibrary &library, EngineProject project, std::span<const char *const> plugins,
                       WindowSystem system)
    : Win32Window(withEngineDpi(std::move(system), library)), m_library(library), m_project(std::move(project)),
      m_plugins(plugins) {}

// The base destructor can no longer reach HandleDestroyed of this class.
HostWindow::~HostWindow() { m_viewController.reset(); }

bool HostWindow::HandleCreated() {
    if (!Win32Window::HandleCreated()) return false;

    RECT client;
    GetClientRect(handle(), &client);
    std::vector<const char *> arguments;
    // reset() forgets the old controller before releasing it, so no message reaches it then.
    m_viewController.reset();
    m_viewController.reset(m_library.createViewController(client.right - client.left, client.bottom - client.top,
                                                           m_project.describe(arguments)));
    EmbeddedEngine *engine = m_viewController ? m_viewController->engine() : nullptr;
    EngineView *view = m_viewController ? m_viewController->view() : nullptr;
    if (!engine || !view) {
        m_viewController.reset();
        return false;
    }

    for (const char *name : m_plugins) engine->registerPlugin(name);
    SetChildContent(view->nativeWindow());

    // Shown with the first frame; an engine that draws nothing into a hidden window would keep
    // the window hidden for ever that way, so it is shown as soon as the root is attached.
    m_shown = false;
    engine->setNextFrameCallback(showOnce, this);
    if (!engine->drawsWhileHidden()) engine->setRootAttachedCallback(showOnce, this);
    view->forceRedraw();
    return true;
}

void HostWindow::showOnce(void *self) {
    auto *window = static_cast<HostWindow *>(self);
    // A later report must not restore a window the user has minimised or maximised since.
    if (window->m_shown || !window->handle()) return;
    window->m_shown = true;
    window->Show();
}

void HostWindow::HandleDestroyed() { m_viewController.reset(); }

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (m_viewController) {
        LRESULT result = 0;
        if (m_viewController->handleTopLevelWindowMessage(window, message, wparam, lparam, &result)) return result;
    }
    if (message == WM_FONTCHANGE && m_viewController) m_viewController->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace brevlin::runner
