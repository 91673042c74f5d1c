// The browser pop-up over a real main window on a virtual X display: where it
// lands, that it goes while the main window is minimised and comes back at
// the same place, and that it follows a moved main window.
#include "common/browser/browser.h"

#include "groundwork/gui/window.h"
#include "groundwork/render/rgba.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/testing/solidbitmap.h"
#include "lobbyware_fixture_paths.h"
#include "platform/file/programfolder.h"
#include "platform/window/window.h"
#include "platform/window/windowsurface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using common::Browser;

// The libdbus leak of SDL's X11 start-up is suppressed once for this binary,
// in the message box's screen test.

namespace {

constexpr int kX = 120;
constexpr int kY = 90;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

Rgba const kBlack(0, 0, 0, 255);
Rgba const kFace(0xF0, 0xF0, 0xF0, 255);

bool Near(Rgba a, Rgba b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

// Frames until the display has told what it did.
void Settle()
{
    for (int i = 0; i < 10; ++i) {
        xHandler();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The pop-up's corners and centre are its face, the points just outside it
// the main window's black.
void ExpectPopUpAt(std::vector<uint32_t> const& shot, bool shown)
{
    Rgba const inside = shown ? kFace : kBlack;
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX, kY), inside)) << "top left";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX + kWidth - 1, kY + kHeight - 1), inside)) << "bottom right";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX + kWidth / 2, kY + kHeight / 2), inside)) << "centre";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX - 1, kY + 10), kBlack)) << "left of it";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX + 10, kY - 1), kBlack)) << "above it";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX + kWidth, kY + 10), kBlack)) << "right of it";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kX + 10, kY + kHeight), kBlack)) << "below it";
}

} // namespace

TEST(BrowserOnScreen, HiddenWhileMinimisedAndBackAtTheSamePlace)
{
    ScreenScene screen;
    if (!screen.Unavailable().empty())
        GTEST_SKIP() << screen.Unavailable();
    ::setenv("NOTEVIEW_RECORD", (screen.Folder() / "noteview.log").c_str(), 1);
    platform::SetProgramFolderForTesting(LOBBYWARE_PROGRAM_FOLDER);
    ASSERT_TRUE(screen.Start("BrowserScene"));
    auto black = SolidBitmap(ScreenScene::kWidth, ScreenScene::kHeight, kBlack);
    CWindow background;
    background.Create("scene.xrs", 9, 0, 0, ScreenScene::kWidth, ScreenScene::kHeight, 0);
    background.SetBitmap(black.get());
    background.SetFrameFlag(4);
    glb->windowManager->AddWindow(&background, &Callback, nullptr);
    auto const main = static_cast<platform::WindowHandle>(sglb->mainWindow);

    {
        Browser browser;
        ASSERT_TRUE(browser.Init());
        browser.CreateBrowserWindow(main, kX, kY, kWidth, kHeight);
        browser.ShowWindow(true);
        Settle();
        std::string reason;
        std::vector<uint32_t> shot = screen.Shoot("browser-shown.png", reason);
        ASSERT_FALSE(shot.empty()) << reason;
        ExpectPopUpAt(shot, true);

        // Minimised and restored, as the display reports it to the main window.
        platform::SendMessage(main, platform::WM_SIZE, platform::SIZE_MINIMIZED, 0);
        Settle();
        shot = screen.Shoot("browser-minimised.png", reason);
        ASSERT_FALSE(shot.empty()) << reason;
        ExpectPopUpAt(shot, false);
        platform::SendMessage(main, platform::WM_SIZE, platform::SIZE_RESTORED,
            platform::MakePointParam(ScreenScene::kWidth, ScreenScene::kHeight));
        Settle();
        shot = screen.Shoot("browser-restored.png", reason);
        ASSERT_FALSE(shot.empty()) << reason;
        ExpectPopUpAt(shot, true);

        // The main window moved: the pop-up keeps its place in it.
        platform::MoveWindow(
            main, ScreenScene::kLeft + 40, ScreenScene::kTop + 30, ScreenScene::kWidth, ScreenScene::kHeight);
        Settle();
        int x = 0;
        int y = 0;
        platform::GetWindowPosition(browser.GetBrowserWindow(), x, y);
        EXPECT_EQ(x, ScreenScene::kLeft + 40 + kX);
        EXPECT_EQ(y, ScreenScene::kTop + 30 + kY);
    }
    platform::SetProgramFolderForTesting("");
    ::unsetenv("NOTEVIEW_RECORD");
}
