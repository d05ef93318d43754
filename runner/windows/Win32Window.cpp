/*
 * Creates a top-level window, routes its messages to the object that built it and keeps a child
 * window fitted to its client area. Creation passes the object through CreateWindowExW to
 * WindowProc, which stores it in the window's user data; later messages find it there and go to
 * the virtual HandleMessage. Destruction can start from TearDownWindow or from a WM_DESTROY that
 * arrives by itself, and both ways meet in TearDownWindow. A process-wide object count decides
 * when the shared window class can be unregistered.
 */
#include "runner/windows/Win32Window.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

namespace brevlin::runner {

namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Counts Win32Window objects, whether or not they have a window at the moment.
int g_liveObjects = 0;
bool g_classRegistered = false;

UINT systemMonitorDpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    // Tries the monitor's own DPI, then the screen's, then 96, so the scale computed from the
    // answer is not zero.
    if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x != 0) return x;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// Title bars and scroll bars follow the monitor's DPI only where the window asks for it; the
// call exists from Windows 10 1607 on, so it is looked up rather than linked.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using Function = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<Function>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

// The cast cuts off the fraction: 10 at a scale of 1.25 is 12.5 and becomes 12.
int scaled(int logical, double scale) { return static_cast<int>(logical * scale); }

}  // namespace

WindowSystem WindowSystem::real() {
    return WindowSystem{systemMonitorDpi, [](HWND window, DWORD attribute, const void *value, DWORD size) {
                            return DwmSetWindowAttribute(window, attribute, value, size);
                        }};
}

Win32Window::Win32Window(WindowSystem system) : m_system(std::move(system)) { ++g_liveObjects; }

Win32Window::~Win32Window() {
    // Counted down before the teardown, so that the last object finds zero there and removes the
    // class.
    --g_liveObjects;
    TearDownWindow();
}

bool Win32Window::BuildWindow(const std::wstring &title, const Point &origin, const Size &size) {
    if (m_window) TearDownWindow();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!g_classRegistered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIconResource));
        windowClass.lpszClassName = kWindowClassName;
        g_classRegistered = RegisterClassExW(&windowClass) != 0;
    }

    const UINT dpi = m_system.monitorDpi(MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST));
    // At 144 DPI the scale is 144 / 96 = 1.5, so a size of 1280 x 720 becomes 1920 x 1080 and an
    // origin of (10, 10) becomes (15, 15).
    const double scale = dpi / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                  nullptr, nullptr, instance, this);
    if (!window) return false;

    // WindowProc has already set m_window during CreateWindowExW, so the theme and HandleCreated
    // can use it here.
    applyTitleBarTheme();
    return HandleCreated();
}

void Win32Window::TearDownWindow() {
    // Runs even without a window, and a second time when DestroyWindow below sends WM_DESTROY, so
    // an override must bear repeated calls.
    HandleDestroyed();
    if (HWND window = m_window) {
        // Forgotten first: the destroy message that DestroyWindow sends comes back here.
        m_window = nullptr;
        m_childContent = nullptr;
        DestroyWindow(window);
    }
    // Inside DestroyWindow the class still has its window and stays; the outer call removes it.
    if (g_liveObjects == 0 && g_classRegistered && UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr)))
        g_classRegistered = false;
}

// ShowWindow answers whether the window was visible before, so showing a hidden window gives
// false.
bool Win32Window::Show() { return ShowWindow(m_window, SW_SHOWNORMAL); }

void Win32Window::SetChildContent(HWND content) {
    m_childContent = content;
    SetParent(content, m_window);
    RECT client;
    GetClientRect(m_window, &client);
    MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    SetFocus(content);
}

void Win32Window::SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

bool Win32Window::HandleCreated() { return true; }

void Win32Window::HandleDestroyed() {}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        // Messages that arrive before this one find no object in the user data and get the default
        // handling below.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // The system is already destroying the window; with the handle cleared, TearDownWindow
        // does not call DestroyWindow again.
        m_window = nullptr;
        TearDownWindow();
        if (m_quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // The system suggests a rectangle already scaled for the new DPI; the resulting WM_SIZE
        // then refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_childContent) {
            RECT client;
            GetClientRect(window, &client);
            MoveWindow(m_childContent, client.left, client.top, client.right - client.left,
                       client.bottom - client.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // The frame window receives the activation, so the keyboard focus has to be handed on to
        // the content.
        if (m_childContent) SetFocus(m_childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::applyTitleBarTheme() {
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size) !=
        ERROR_SUCCESS)
        return;  // no setting: the system's default title bar
    // A stored 0 means dark apps and gives TRUE; another value gives FALSE, which also turns a
    // dark title bar light again after a change.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    m_system.setWindowAttribute(m_window, kDarkModeWindowAttribute, &dark, sizeof dark);
}

}  // namespace brevlin::runner
