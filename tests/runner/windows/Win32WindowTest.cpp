// The top-level window: DPI-scaled creation, its messages, the title-bar theme and the window
// class's lifetime. A plain child window stands for the content.
#include "runner/windows/Win32Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace brevlin::runner {
namespace {

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

struct SystemLog {
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    struct Attribute {
        HWND window;
        DWORD attribute;
        BOOL value;
        DWORD size;
    };
    std::vector<Attribute> attributes;
};

// Both functions hold a reference to the log, so it must outlive the window. The DPI is read at
// each call, so a test can change it between windows.
WindowSystem recordingSystem(SystemLog &log) {
    return WindowSystem{[&log](HMONITOR) { return log.dpi; },
                        [&log](HWND window, DWORD attribute, const void *value, DWORD size) {
                            // The value is copied at once, since the pointer need not outlive the
                            // call. Reading it as a BOOL suits only attributes of that type.
                            log.attributes.push_back({window, attribute, *static_cast<const BOOL *>(value), size});
                            return S_OK;
                        }};
}

class ProbeWindow : public Win32Window {
public:
    using Win32Window::Win32Window;
    // Must be set before BuildWindow, which fails when HandleCreated answers false.
    bool acceptCreation = true;
    int destroyedCalls = 0;

protected:
    bool HandleCreated() override { return acceptCreation; }
    void HandleDestroyed() override { ++destroyedCalls; }
};

RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Maps both corners from client to screen coordinates, so that the result can be compared with
// GetWindowRect of a child.
RECT clientRectOnScreen(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

bool sameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string describe(const RECT &r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Takes a pending WM_QUIT off the thread's queue and gives its exit code, or nothing when there is
// none. Removing it matters: a quit left behind would be found by the next check on the same
// thread.
std::optional<WPARAM> takeQuitMessage() {
    MSG message;
    if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return message.wParam;
    return std::nullopt;
}

// A WS_CHILD window needs a parent at creation, so it starts under the message-only one. Its 10 by
// 10 size differs from any client area used here, so a missing resize shows.
HWND plainChild() {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override { takeQuitMessage(); }
    void TearDown() override {
        // The window goes first, because destroying it may post a quit message, which the next
        // line then removes.
        window.reset();
        takeQuitMessage();
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    }
    // Replaces the window of an earlier call, so a reference from that call is dead afterwards.
    // The new object is made before the old one is destroyed, and for that moment both exist.
    ProbeWindow &build(UINT dpi = USER_DEFAULT_SCREEN_DPI) {
        log.dpi = dpi;
        window = std::make_unique<ProbeWindow>(recordingSystem(log));
        EXPECT_TRUE(window->BuildWindow(L"Brevlin", {10, 10}, {1280, 720}));
        return *window;
    }

    SystemLog log;
    std::unique_ptr<ProbeWindow> window;
};

TEST_F(Win32WindowTest, OriginAndSizeAreScaledByTheMonitorDpiAndTheWindowStartsHidden) {
    struct Case {
        UINT dpi;
        RECT expected;
    };
    // The origin is scaled like the size. At 120 dpi the factor is 1.25: 10 becomes 12.5 and is
    // cut to 12, 1280 becomes 1600 and 720 becomes 900.
    const Case cases[] = {
        {96, {10, 10, 10 + 1280, 10 + 720}},
        {120, {12, 12, 12 + 1600, 12 + 900}},  // 12.5 is cut to 12
        {144, {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const auto &c : cases) {
        ProbeWindow &w = build(c.dpi);
        EXPECT_TRUE(sameRect(windowRect(w.handle()), c.expected))
            << c.dpi << " dpi: " << describe(windowRect(w.handle()));
        EXPECT_FALSE(IsWindowVisible(w.handle()));
        wchar_t title[32] = L"";
        GetWindowTextW(w.handle(), title, 32);
        EXPECT_STREQ(title, L"Brevlin");
    }
}

TEST_F(Win32WindowTest, TheSystemDpiScalesAWindowWithoutAnEngine) {
    HDC screen = GetDC(nullptr);
    // Computed from the machine's own DPI, so the test does not depend on the display it runs on:
    // 96 gives 1280 by 720, 144 gives 1920 by 1080.
    const double scale = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
    ReleaseDC(nullptr, screen);
    Win32Window plain;
    ASSERT_TRUE(plain.BuildWindow(L"Brevlin", {10, 10}, {1280, 720}));
    const RECT rect = windowRect(plain.handle());
    EXPECT_EQ(rect.right - rect.left, static_cast<int>(1280 * scale)) << describe(rect);
    EXPECT_EQ(rect.bottom - rect.top, static_cast<int>(720 * scale)) << describe(rect);
}

TEST_F(Win32WindowTest, RefusedCreationFailsTheBuild) {
    window = std::make_unique<ProbeWindow>(recordingSystem(log));
    window->acceptCreation = false;
    EXPECT_FALSE(window->BuildWindow(L"Brevlin", {10, 10}, {1280, 720}));
}

TEST_F(Win32WindowTest, DpiChangeMovesTheWindowToTheSuggestedRectangle) {
    ProbeWindow &w = build();
    // The rectangle is 1280 by 720 times 1.5, as 144 dpi asks. The window must take it as given,
    // position included, without scaling it again.
    RECT suggested{100, 50, 100 + 1920, 50 + 1080};
    EXPECT_EQ(SendMessageW(w.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)), 0);
    EXPECT_TRUE(sameRect(windowRect(w.handle()), suggested)) << describe(windowRect(w.handle()));
}

TEST_F(Win32WindowTest, ChildContentFillsTheClientAreaThroughResizesAndTakesTheFocus) {
    ProbeWindow &w = build();
    HWND child = plainChild();
    ASSERT_NE(child, nullptr);
    w.SetChildContent(child);
    EXPECT_EQ(GetParent(child), w.handle());
    EXPECT_TRUE(sameRect(windowRect(child), clientRectOnScreen(w.handle()))) << describe(windowRect(child));
    EXPECT_EQ(GetFocus(), child);

    // SetWindowPos delivers the size messages before it returns, so the child can be checked at
    // once without a message loop.
    SetWindowPos(w.handle(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(sameRect(windowRect(child), clientRectOnScreen(w.handle()))) << describe(windowRect(child));

    // Moves the focus off the child first; otherwise the last check would pass even if activation
    // did nothing.
    SetFocus(w.handle());
    ASSERT_NE(GetFocus(), child);
    SendMessageW(w.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

TEST_F(Win32WindowTest, DestroyingTheWindowPostsQuitOnlyWhenAsked) {
    for (bool quitOnClose : {true, false}) {
        ProbeWindow &w = build();
        w.SetQuitOnClose(quitOnClose);
        // Read after the build, so calls made while the window was being created do not satisfy
        // the check below.
        const int before = w.destroyedCalls;
        DestroyWindow(w.handle());
        EXPECT_EQ(w.handle(), nullptr);
        EXPECT_GT(w.destroyedCalls, before);
        const auto quit = takeQuitMessage();
        EXPECT_EQ(quit.has_value(), quitOnClose);
        if (quit) {
            EXPECT_EQ(*quit, 0u);
        }
    }
}

TEST_F(Win32WindowTest, TitleBarFollowsTheAppModeInTheRegistry) {
    struct Case {
        const char *setting;
        DWORD type;
        DWORD data;  // for REG_SZ, "0"
        std::optional<BOOL> dark;
    };
    // The registry value says "light", so 0 must turn the dark attribute on and 1 must turn it
    // off. An empty dark means that the attribute must not be set at all.
    const Case cases[] = {
        {"dark app mode", REG_DWORD, 0, TRUE},
        {"light app mode", REG_DWORD, 1, FALSE},
        {"no setting", REG_NONE, 0, std::nullopt},
        {"a text where a number belongs", REG_SZ, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        // Clears what the previous row wrote. For REG_NONE neither branch below writes, so the
        // value is really missing.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
        if (c.type == REG_DWORD)
            RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &c.data, sizeof c.data);
        // The text "0" with its terminator takes 4 bytes, just like a DWORD, so only the type can
        // tell the two apart.
        if (c.type == REG_SZ)
            RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ, L"0", 2 * sizeof(wchar_t));
        // Cleared before the build, because the title bar is themed while the window is being
        // created.
        log.attributes.clear();
        ProbeWindow &w = build();
        if (!c.dark) {
            EXPECT_TRUE(log.attributes.empty()) << c.setting;
            continue;
        }
        ASSERT_EQ(log.attributes.size(), 1u) << c.setting;
        EXPECT_EQ(log.attributes[0].window, w.handle()) << c.setting;
        EXPECT_EQ(log.attributes[0].attribute, 20u) << c.setting;
        EXPECT_EQ(log.attributes[0].size, 4u) << c.setting;
        EXPECT_EQ(log.attributes[0].value, *c.dark) << c.setting;
    }
}

TEST_F(Win32WindowTest, SwitchingTheSystemThemeChangesTheTitleBarAtOnce) {
    const DWORD light = 1, dark = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
    ProbeWindow &w = build();
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &dark, sizeof dark);
    // SendMessageW returns after the handler has run. The first entry then comes from creation in
    // light mode, the second from this message in dark mode.
    SendMessageW(w.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    ASSERT_EQ(log.attributes.size(), 2u);
    EXPECT_EQ(log.attributes[1].value, TRUE);
}

TEST_F(Win32WindowTest, WindowClassLivesWhileAnyWindowObjectDoes) {
    // Looks the class up afresh each time, with cbSize set as the call requires, and tells whether
    // it is registered.
    auto classInfo = [](WNDCLASSEXW &info) {
        info = WNDCLASSEXW{};
        info.cbSize = sizeof info;
        return GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClassName, &info) != FALSE;
    };
    WNDCLASSEXW info;
    // Holds only if every earlier test in the process has destroyed its window objects, which
    // TearDown does for the fixture's own.
    ASSERT_FALSE(classInfo(info)) << "left registered by an earlier test";

    auto first = std::make_unique<Win32Window>(recordingSystem(log));
    auto second = std::make_unique<Win32Window>(recordingSystem(log));
    ASSERT_TRUE(first->BuildWindow(L"first", {10, 10}, {200, 100}));
    ASSERT_TRUE(classInfo(info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    // LoadCursorW gives the same shared handle for a system cursor each time, so the handles can
    // be compared.
    EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_NE(info.hIcon, nullptr) << "icon 101 of the executable";
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.lpszMenuName, nullptr);

    ASSERT_TRUE(second->BuildWindow(L"second", {10, 10}, {200, 100}));
    first.reset();
    EXPECT_TRUE(classInfo(info)) << "the second window still uses the class";
    // Builds again on an object that already has a window, which works only while the class is
    // still registered.
    ASSERT_TRUE(second->BuildWindow(L"second again", {10, 10}, {200, 100}));
    second.reset();
    EXPECT_FALSE(classInfo(info)) << "the last object took the class with it";

    // The class must be registered anew after it was removed, so a "registered" mark that is never
    // reset would fail here.
    Win32Window later(recordingSystem(log));
    EXPECT_TRUE(later.BuildWindow(L"later", {10, 10}, {200, 100}));
}

}  // namespace
}  // namespace brevlin::runner
