#pragma once
// A DPI-aware top-level window with one child window that fills its client area. It owns the
// Windows side of the host window: the window class, creation scaled by the monitor's DPI, the
// window procedure, the messages every top-level window handles and the title bar that follows
// the system's light or dark app mode. A subclass puts content into it (HostWindow).
//
// The window class is registered by the first BuildWindow of the process and unregistered when
// the last Win32Window object goes away. Everything runs on the thread that built the window.

#include <windows.h>

#include <functional>
#include <string>

namespace brevlin::runner {

// The two system calls a test replaces: a monitor's DPI, and setting a Desktop Window Manager
// attribute of a window.
struct WindowSystem {
    std::function<UINT(HMONITOR)> monitorDpi;
    std::function<HRESULT(HWND, DWORD attribute, const void *value, DWORD size)> setWindowAttribute;

    static WindowSystem real();
};

// DWMWA_USE_IMMERSIVE_DARK_MODE: a 4-byte boolean, true for a dark title bar.
inline constexpr DWORD kDarkModeWindowAttribute = 20;
inline constexpr const wchar_t *kWindowClassName = L"BrevlinHostWindow";
inline constexpr int kAppIconResource = 101;

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    explicit Win32Window(WindowSystem system = WindowSystem::real());
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, at `origin` with the outer `size`, both in logical pixels
    // scaled by the DPI of the monitor nearest to the origin. False when the window cannot be
    // created or HandleCreated refuses it.
    bool BuildWindow(const std::wstring &title, const Point &origin, const Size &size);
    // Destroys the window (HandleDestroyed first); the class goes when no object is left.
    void TearDownWindow();
    bool Show();
    // Makes `content` the child that fills the client area and has the keyboard focus.
    void SetChildContent(HWND content);
    // Whether destroying the window posts the quit message (code 0) to the thread's loop.
    void SetQuitOnClose(bool quitOnClose);

    HWND handle() const { return m_window; }
    HWND childContent() const { return m_childContent; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Called once the window exists; false makes BuildWindow fail.
    virtual bool HandleCreated();
    // Called before the window is destroyed, and when it was destroyed from outside.
    virtual void HandleDestroyed();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    void applyTitleBarTheme();

    WindowSystem m_system;
    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_childContent = nullptr;
};

}  // namespace brevlin::runner
