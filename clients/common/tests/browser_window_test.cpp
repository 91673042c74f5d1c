// The browser window with the recording stand-in of the browser library (or
// without any), over a main window on SDL's dummy display.
#include "common/browser/browser.h"

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "lobbyware_fixture_paths.h"
#include "platform/file/programfolder.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using common::Browser;

namespace {

class BrowserTest : public ::testing::Test {
protected:
    // The environment is set before InitClientGUI, because SDL picks its video driver when it
    // starts. The main window handle can be read from sglb only after that call.
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
        ::setenv("NOTEVIEW_RECORD", (m_folder / "noteview.log").c_str(), 1);
        platform::SetProgramFolderForTesting(LOBBYWARE_PROGRAM_FOLDER);
        SetApplicationName("BrowserTest");
        ASSERT_TRUE(InitClientGUI(640, 480));
        m_main = static_cast<platform::WindowHandle>(sglb->mainWindow);
    }
    void TearDown() override
    {
        xExit();
        platform::SetProgramFolderForTesting("");
        ::unsetenv("NOTEVIEW_RECORD");
    }

    // The recorded calls in order, one per line. With no file yet the stream fails to open and the
    // result is empty, so a test can also use this to show that nothing was called.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_folder / "noteview.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Declared first and so destroyed last, after the globals.
    ScratchFolder m_folder;
    HostGlobals m_globals;
    platform::WindowHandle m_main { nullptr };
};

TEST_F(BrowserTest, TheLibraryGetsTheFourCallsForThePopUp)
{
    Browser browser;
    ASSERT_TRUE(browser.Init());
    browser.DisplayPage("https://lobby.example/");
    // The page asked for here is dropped, not kept for later: the full list below has no entry for
    // it once the window exists.
    EXPECT_TRUE(Calls().empty()) << "nothing before the window";
    browser.CreateBrowserWindow(m_main, 10, 20, 300, 200);
    platform::WindowHandle const popUp = browser.GetBrowserWindow();
    ASSERT_TRUE(platform::IsWindow(popUp));
    EXPECT_FALSE(platform::IsWindowVisible(popUp)) << "made hidden";
    std::string const id = std::to_string(platform::NativeWindowId(popUp));
    browser.DisplayPage("https://lobby.example/news?a=1&b=2");
    browser.DisplayString("<p>Welcome</p>");
    browser.ShowWindow(true);
    EXPECT_TRUE(platform::IsWindowVisible(popUp));
    browser.DeleteBrowserWindow();
    browser.DisplayString("<p>after</p>");
    EXPECT_TRUE(platform::IsWindow(popUp)) << "the pop-up stays until Destroy";
    // Four lines for the whole run. ShowWindow adds none, as visibility is a matter of the pop-up
    // alone, and the string displayed after DeleteBrowserWindow never reaches the library.
    EXPECT_EQ(Calls(),
        (std::vector<std::string> { "embed " + id, "page " + id + " https://lobby.example/news?a=1&b=2",
            "html " + id + " <p>Welcome</p>", "unembed " + id }));

    browser.Destroy();
    EXPECT_FALSE(platform::IsWindow(popUp));
    EXPECT_EQ(browser.GetBrowserWindow(), nullptr);
    // Still four, so Destroy does not repeat the "unembed" that DeleteBrowserWindow already sent.
    EXPECT_EQ(Calls().size(), 4u);
    // As before Init: it loads again.
    EXPECT_TRUE(browser.Init());
}

TEST_F(BrowserTest, MinimisingHidesThePopUpAndRestoringBringsBackOnlyAShownOne)
{
    Browser browser;
    ASSERT_TRUE(browser.Init());
    browser.CreateBrowserWindow(m_main, 10, 20, 300, 200);
    platform::WindowHandle const popUp = browser.GetBrowserWindow();
    // Through the main window's procedure, as the display reports it.
    platform::SendMessage(m_main, platform::WM_SIZE, platform::SIZE_RESTORED, 0);
    EXPECT_FALSE(platform::IsWindowVisible(popUp)) << "never shown, so not shown by a restore";

    browser.ShowWindow(true);
    // Minimising must hide the pop-up without forgetting that it was asked to be shown; the
    // restore that follows relies on it.
    platform::SendMessage(m_main, platform::WM_SIZE, platform::SIZE_MINIMIZED, 0);
    EXPECT_FALSE(platform::IsWindowVisible(popUp));
    platform::SendMessage(m_main, platform::WM_SIZE, platform::SIZE_RESTORED, 0);
    EXPECT_TRUE(platform::IsWindowVisible(popUp));

    // An explicit hide does clear that wish, so the next size message, here a maximise, leaves the
    // pop-up hidden.
    browser.ShowWindow(false);
    platform::SendMessage(m_main, platform::WM_SIZE, platform::SIZE_MAXIMIZED, 0);
    EXPECT_FALSE(platform::IsWindowVisible(popUp));
}

TEST_F(BrowserTest, WithoutTheLibraryNothingIsMade)
{
    ox::log::CaptureSink log;
    ScratchFolder folder;
    // An empty folder, so there is no library to load. TearDown clears the override again.
    platform::SetProgramFolderForTesting(folder.Path());
    Browser browser;
    EXPECT_FALSE(browser.Init());
    EXPECT_TRUE(log.Contains("common.browser: Init: Could not load browser.dll"));
    // After a failed Init these calls must do nothing rather than go through functions that were
    // never found.
    browser.CreateBrowserWindow(m_main, 10, 20, 300, 200);
    browser.DisplayPage("https://lobby.example/");
    browser.ShowWindow(true);
    EXPECT_EQ(browser.GetBrowserWindow(), nullptr);
    EXPECT_FALSE(platform::IsWindowClassRegistered(Browser::kWindowClass));

    // A library of that name without the four functions.
    std::filesystem::copy_file(
        std::filesystem::path(LOBBYWARE_PROGRAM_FOLDER) / "libnotewire.so", folder / "libnoteview.so");
    // Same object, second try: Init can be called again after a failure. This time the file loads
    // and the lookup of its functions fails, which the different log text tells apart from the
    // first case.
    EXPECT_FALSE(browser.Init());
    EXPECT_TRUE(log.Contains("common.browser: Init: Could not locate functions in browser.dll"));
    browser.CreateBrowserWindow(m_main, 10, 20, 300, 200);
    EXPECT_EQ(browser.GetBrowserWindow(), nullptr);
    // The record file lies in the fixture's folder, not in the local one, so a call made from
    // either attempt would be seen here.
    EXPECT_TRUE(Calls().empty());
}

} // namespace
