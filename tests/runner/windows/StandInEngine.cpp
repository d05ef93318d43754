/*
 * Fakes the engine for the host window with a plain Win32 child window and a log.
 * createViewController records the project's settings and hands out a controller that the library
 * keeps owning; the host then reaches engine and view through that one object. With autoDraw,
 * forceRedraw posts a message to the view's window, whose procedure runs drawFrame; tests may also
 * call drawFrame themselves. Options and log belong to the library, so its controllers share them.
 * After release a controller stays in memory without its window, so that late calls can still be
 * counted.
 */
#include "tests/runner/windows/StandInEngine.h"

#include <algorithm>
#include <utility>

namespace brevlin::runner::testing {

namespace {

constexpr wchar_t kViewClass[] = L"BrevlinStandInView";
constexpr UINT kDrawMessage = WM_APP + 1;

// Looks the module up by an address inside it, so code built into a DLL gets the DLL's handle
// where GetModuleHandleW(nullptr) would give the executable's. The reference count is left alone,
// so no FreeLibrary is owed.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

}  // namespace

StandInController::StandInController(StandInEngineLibrary &library, int width, int height) : m_library(library) {
    if (!m_library.options.hasView) return;
    // A class name can be registered once per module, so the static's initializer runs for the
    // first controller with a view and later ones reuse the class.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = viewProc;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = kViewClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    // Made under the message-only parent; the host makes it its own child.
    m_window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE, nullptr,
                               thisModule(), nullptr);
    // Stored only after creation, so messages sent by CreateWindowExW itself find a null pointer
    // in viewProc and get the default handling.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

StandInController::~StandInController() {
    if (m_window) DestroyWindow(m_window);
}

void StandInController::touch() {
    // A late call is counted and then still carried out.
    if (m_released) ++m_library.log.callsAfterRelease;
}

EmbeddedEngine *StandInController::engine() {
    touch();
    return m_library.options.startsEngine ? this : nullptr;
}

EngineView *StandInController::view() {
    touch();
    return m_window ? this : nullptr;
}

bool StandInController::handleTopLevelWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT *result) {
    touch();
    m_library.log.messages.push_back(message);
    // The message is already logged here, so unanswered ones appear in the log too; *result is
    // written only when the answer is true.
    if (!m_library.options.answeredMessages.count(message)) return false;
    *result = StandInEngineLibrary::kEngineAnswer;
    return true;
}

void StandInController::release() {
    touch();
    // Set after touch, so a first release is not counted as a late call but a second one is.
    m_released = true;
    // Cleared before the window is destroyed, so neither callback can still run from messages that
    // DestroyWindow sends.
    m_frameCallback = m_rootCallback = nullptr;
    // As an engine does: its view's window goes with it (the parent hears of it).
    if (HWND window = std::exchange(m_window, nullptr)) DestroyWindow(window);
}

bool StandInController::registerPlugin(const char *name) {
    touch();
    m_library.log.plugins.emplace_back(name);
    return !m_library.options.missingPlugins.count(name);
}

void StandInController::reloadSystemFonts() {
    touch();
    ++m_library.log.fontReloads;
}

bool StandInController::drawsWhileHidden() {
    touch();
    return m_library.options.drawsWhileHidden;
}

void StandInController::setNextFrameCallback(EngineCallback callback, void *context) {
    touch();
    m_frameCallback = callback;
    m_frameContext = context;
}

void StandInController::setRootAttachedCallback(EngineCallback callback, void *context) {
    touch();
    m_rootCallback = callback;
    m_rootContext = context;
}

void StandInController::forceRedraw() {
    touch();
    ++m_library.log.redraws;
    // Posted, not sent: the frame is drawn when the message loop gets to it, not inside the host's
    // call.
    if (m_library.options.autoDraw && m_window) PostMessageW(m_window, kDrawMessage, 0, 0);
}

void StandInController::drawFrame() {
    if (m_library.beforeFrame) m_library.beforeFrame(*this);
    // The slot is emptied before the call, so a callback that registers another one for the next
    // frame does not have it wiped.
    if (auto callback = std::exchange(m_frameCallback, nullptr)) callback(m_frameContext);
    if (m_library.afterFrame) m_library.afterFrame(*this);
}

void StandInController::attachRoot() {
    if (auto callback = std::exchange(m_rootCallback, nullptr)) callback(m_rootContext);
}

LRESULT CALLBACK StandInController::viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *self = reinterpret_cast<StandInController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kDrawMessage && self && !self->m_released) {
        self->drawFrame();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

StandInEngineLibrary::~StandInEngineLibrary() = default;

EngineViewController *StandInEngineLibrary::createViewController(int width, int height,
                                                                 const EngineProjectDesc &project) {
    // Recorded before the refusal below, so a test sees what was asked for even when the answer is
    // null.
    log.width = width;
    log.height = height;
    log.assetsPath = project.assetsPath;
    log.icuDataPath = project.icuDataPath;
    log.aotLibraryPath = project.aotLibraryPath;
    log.arguments.assign(project.arguments, project.arguments + project.argumentCount);
    if (!options.answersController) return nullptr;
    m_controllers.push_back(std::make_unique<StandInController>(*this, width, height));
    // The pointer stays valid as the vector grows, because only the unique_ptrs move.
    return m_controllers.back().get();
}

StandInController *StandInEngineLibrary::current() const {
    for (const auto &controller : m_controllers)
        if (!controller->released()) return controller.get();
    return nullptr;
}

int StandInEngineLibrary::liveControllers() const {
    return static_cast<int>(std::count_if(m_controllers.begin(), m_controllers.end(),
                                          [](const auto &controller) { return !controller->released(); }));
}

}  // namespace brevlin::runner::testing
