// The host window with the stand-in engine: the engine started for the client area with the
// project, plug-ins in order, the window shown once with the first frame (or the root, for an
// engine that draws nothing hidden), messages to the engine first, the engine shut down on close.
#include "runner/windows/HostWindow.h"
#include "tests/runner/windows/StandInEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace brevlin::runner {
namespace {

using testing::StandInEngineLibrary;

// Deliberately out of alphabetical order, and with a name after the absent one, so that both
// sorting and stopping early would change the logged list.
constexpr const char *kPlugins[] = {"zeta", "alpha", "missing", "mid"};

class HostWindowTest : public ::testing::Test {
protected:
    void TearDown() override { dropWindow(); }
    // The window goes first because it was built on the library. Draining the queue afterwards
    // keeps a leftover message, such as the quit message of a closed window, from reaching the
    // next window of the test. Only then is the log checked, so calls made during destruction
    // count as well.
    void dropWindow() {
        window.reset();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {}
        if (library) {
            EXPECT_EQ(library->log.callsAfterRelease, 0) << "the engine was used after its release";
        }
    }
    // Can be called repeatedly in one test. The old window has to be dropped before the library is
    // replaced, or it would outlive the library it refers to.
    HostWindow &make(StandInEngineLibrary::Options options = {}) {
        dropWindow();
        options.missingPlugins.insert("missing");
        library = std::make_unique<StandInEngineLibrary>(options);
        EngineProject project = EngineProject::forDataFolder(L"data");
        project.entrypointArguments = {"plain", "with blank"};
        window = std::make_unique<HostWindow>(*library, project, kPlugins);
        return *window;
    }
    HostWindow &build(StandInEngineLibrary::Options options = {}) {
        HostWindow &w = make(options);
        EXPECT_TRUE(w.BuildWindow(L"Brevlin", {10, 10}, {1280, 720}));
        return w;
    }
    static UINT showState(HWND window) {
        WINDOWPLACEMENT placement{};
        // Windows requires the length to be filled in before the call; without it the placement is
        // not returned.
        placement.length = sizeof placement;
        GetWindowPlacement(window, &placement);
        return placement.showCmd;
    }

    // Declared before the window, so that on destruction, which runs in reverse order, the library
    // is still there when the window goes.
    std::unique_ptr<StandInEngineLibrary> library;
    std::unique_ptr<HostWindow> window;
};

TEST_F(HostWindowTest, StartsTheEngineForTheClientAreaWithTheProjectAndItsPlugins) {
    HostWindow &w = build({.dpi = 144});
    RECT client;
    GetClientRect(w.handle(), &client);
    // A client rectangle starts at 0, 0, so its right and bottom edges are the width and height.
    EXPECT_EQ(library->log.width, client.right);
    EXPECT_EQ(library->log.height, client.bottom);
    RECT outer;
    GetWindowRect(w.handle(), &outer);
    // 1280 * 144 / 96 = 1920.
    EXPECT_EQ(outer.right - outer.left, 1920) << "scaled by the DPI the engine reports";

    EXPECT_EQ(library->log.assetsPath, L"data\\assets");
    EXPECT_EQ(library->log.icuDataPath, L"data\\icudtl.dat");
    EXPECT_EQ(library->log.aotLibraryPath, L"data\\app.dll");
    EXPECT_EQ(library->log.arguments, (std::vector<std::string>{"plain", "with blank"}));
    // In the given order, unsorted, and a plug-in the library lacks does not stop the rest.
    EXPECT_EQ(library->log.plugins, (std::vector<std::string>{"zeta", "alpha", "missing", "mid"}));

    HWND view = library->current()->nativeWindow();
    EXPECT_EQ(w.childContent(), view);
    EXPECT_EQ(GetParent(view), w.handle());
    EXPECT_EQ(library->log.redraws, 1) << "a first frame is asked for";
}

TEST_F(HostWindowTest, EngineThatCannotStartFailsTheBuild) {
    struct Case {
        const char *what;
        StandInEngineLibrary::Options options;
    };
    const Case cases[] = {
        {"no view controller", {.answersController = false}},
        {"no engine", {.startsEngine = false}},
        {"no view", {.hasView = false}},
    };
    for (const auto &c : cases) {
        // Uses make, since build expects the window to be created. The empty plug-in log below
        // shows that a failed start ends before any plug-in is registered.
        HostWindow &w = make(c.options);
        EXPECT_FALSE(w.BuildWindow(L"Brevlin", {10, 10}, {1280, 720})) << c.what;
        EXPECT_EQ(library->liveControllers(), 0) << c.what << ": the failed engine is released";
        EXPECT_TRUE(library->log.plugins.empty()) << c.what;
    }
}

TEST_F(HostWindowTest, WindowAppearsWithTheFirstFrameInTheNormalState) {
    HostWindow &w = build();
    EXPECT_FALSE(IsWindowVisible(w.handle()));
    library->current()->attachRoot();
    EXPECT_FALSE(IsWindowVisible(w.handle())) << "an engine that draws while hidden waits for its frame";
    library->current()->drawFrame();
    EXPECT_TRUE(IsWindowVisible(w.handle()));
    EXPECT_EQ(showState(w.handle()), static_cast<UINT>(SW_SHOWNORMAL));
}

TEST_F(HostWindowTest, EngineThatDrawsNothingHiddenIsShownWithItsRootAndOnlyOnce) {
    HostWindow &w = build({.drawsWhileHidden = false});
    EXPECT_FALSE(IsWindowVisible(w.handle()));
    library->current()->attachRoot();
    EXPECT_TRUE(IsWindowVisible(w.handle()));

    // Maximizing between the two reports makes a second showing visible: showing the window in its
    // normal state again would undo it.
    ShowWindow(w.handle(), SW_MAXIMIZE);
    library->current()->drawFrame();
    EXPECT_EQ(showState(w.handle()), static_cast<UINT>(SW_SHOWMAXIMIZED)) << "a later report restored the window";
}

TEST_F(HostWindowTest, MessagesGoToTheEngineFirst) {
    HostWindow &w = build({.answeredMessages = {WM_SIZE}});
    HWND view = w.childContent();
    // A size of 5 by 5 is a marker. If the window laid out its child despite the engine's answer,
    // the width checked below would no longer be 5.
    MoveWindow(view, 0, 0, 5, 5, FALSE);

    EXPECT_EQ(SendMessageW(w.handle(), WM_SIZE, SIZE_RESTORED, 0), StandInEngineLibrary::kEngineAnswer);
    RECT after;
    GetWindowRect(view, &after);
    EXPECT_EQ(after.right - after.left, 5) << "an answered message went on to the window";

    // Creation and the size message have already filled the log. The font message is not among
    // those the engine answers, so it has to be offered to the engine and still handled by the
    // window, which causes the one font reload.
    library->log.messages.clear();
    SendMessageW(w.handle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(library->log.messages, std::vector<UINT>{WM_FONTCHANGE});
    EXPECT_EQ(library->log.fontReloads, 1);
}

TEST_F(HostWindowTest, ClosingTheWindowShutsTheEngineDownAndEndsTheLoop) {
    HostWindow &w = build();
    w.SetQuitOnClose(true);
    // SendMessageW returns only after the message is handled, so the handle and the controller
    // count can be checked at once, without running a loop.
    SendMessageW(w.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(w.handle(), nullptr);
    EXPECT_EQ(library->liveControllers(), 0);
    MSG message;
    // The filter picks out the quit message alone; its wParam is the exit code the message loop
    // would end with.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(HostWindowTest, DroppingTheOpenWindowShutsTheEngineDown) {
    build();
    // No close message here: destroying the object has to release the engine by itself.
    window.reset();
    EXPECT_EQ(library->liveControllers(), 0);
}

}  // namespace
}  // namespace brevlin::runner
