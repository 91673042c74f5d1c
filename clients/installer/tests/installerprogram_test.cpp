/*
 * Covers how the installer starts: the named mutex that turns a second instance away, the window
 * properties read from a resource document, and the start-up that needs its documents in the
 * working folder. Message boxes go to a recorder that writes into one static list, which the
 * fixture empties before each test. Each test creates HostGlobals before it uses InstallerProgram.
 */
#include "installer/startup/installerprogram.h"

#include "groundwork/core/globals.h"
#include "groundwork/debug/debugoptions.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/ipc/namedmutex.h"
#include "platform/window/messagebox.h"
#include "platform/window/windowsurface.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The recorder is a plain function with no fixture to reach, so the boxes are kept in a static
// list.
std::vector<std::string>& Boxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

// Joins both texts as "caption: text", the form the first test compares; the icon is dropped.
void RecordBox(std::string const& caption, std::string const& text, platform::MessageBoxIcon)
{
    Boxes().push_back(caption + ": " + text);
}

class InstallerStartup : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Boxes().clear();
        platform::SetMessageBoxRecorderForTesting(RecordBox);
    }
    void TearDown() override
    {
        // The recorder is set for the whole process, so it is taken out before the next test.
        platform::SetMessageBoxRecorderForTesting(nullptr);
        TempFolder::TearDown();
    }
};

} // namespace

TEST_F(InstallerStartup, ASecondInstallerEndsWithItsBoxUnlessDebugflagIsOn)
{
    HostGlobals globals;
    // The first installer, as another process would hold it.
    platform::NamedMutex first;
    bool existed = true;
    ASSERT_TRUE(first.Create(installer::InstallerProgram::kMutexName, existed));
    // With a timeout of zero the wait has to succeed at once, so the mutex is owned here before
    // the second installer tries for it.
    EXPECT_EQ(first.Wait(0), platform::NamedMutex::WaitResult::Owned);

    installer::InstallerProgram second;
    EXPECT_EQ(second.Main({}), 1);
    EXPECT_EQ(
        Boxes(), (std::vector<std::string> { std::string("Error: ") + installer::InstallerProgram::kAlreadyRunning }));

    Boxes().clear();
    Put(At("install/installer_debugoptions.cfg"), "debugflag=on\n");
    // The option must be on before the next program asks for the mutex. The first object still
    // holds it, so only the debug flag can let that program through.
    xGetDebugOptions("installer_debugoptions.cfg", nullptr);
    installer::InstallerProgram debugging;
    EXPECT_TRUE(debugging.TakeSingleInstance());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(InstallerStartup, WindowPropertiesComeFromTheDataChunkAndDebugscreenNeverGoesFullScreen)
{
    HostGlobals globals;
    struct Case {
        char const* document;
        bool debugScreen;
        bool titleBar;
        bool frame;
        bool fullScreen;
    };
    // Full screen is the default; WINDOW_NO_FULLSCREEN or the debug screen turns it off. Flags
    // count only inside the Data chunk, so the title bar set under Other stays off. In the last
    // row the debug screen drops full screen but leaves the frame.
    Case const cases[] = {
        { "{ = Other\n WINDOW_TITLEBAR = 1\n}\n", false, false, false, true },
        { "{ = Other\n}\n", true, false, false, false },
        { "{ = Data\n WINDOW_TITLEBAR = 1\n WINDOW_FRAME = 1\n WINDOW_NO_FULLSCREEN = 1\n}\n", false, true, true,
            false },
        { "{ = Data\n WINDOW_FRAME = 1\n}\n", false, false, true, true },
        { "{ = Data\n WINDOW_FRAME = 1\n}\n", true, false, true, false },
    };
    for (auto const& c : cases) {
        CResData document;
        ASSERT_TRUE(document.Import(c.document));
        bool titleBar = false;
        bool frame = false;
        bool fullScreen = false;
        installer::InstallerProgram::WindowProperties(document, c.debugScreen, titleBar, frame, fullScreen);
        EXPECT_EQ(titleBar, c.titleBar) << c.document;
        EXPECT_EQ(frame, c.frame) << c.document;
        EXPECT_EQ(fullScreen, c.fullScreen) << c.document << c.debugScreen;
    }
}

TEST_F(InstallerStartup, AMissingFontsFileFailsTheStartAfterTheOtherDocumentsLoaded)
{
    ScratchFolder runtime;
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // A fixed size keeps the start independent of the screen of the machine; it is put back to
    // zero at the end, since it outlives the test.
    platform::SetScreenSizeForTesting(800, 600);
    HostGlobals globals;
    Put("xrs/gui_common_main.xrs", "{ = Data\n WINDOW_TITLEBAR = 1\n}\n");
    Put("xrs/config_common_colors.xrs", "{ = Colors\n}\n");
    {
        installer::InstallerProgram program;
        EXPECT_FALSE(program.Startup());
        // Cleanup is called after a failed start as well as after a good one.
        program.Cleanup();
    }
    // The only thing that changes between the two runs, so the missing fonts file alone explains
    // the first failure.
    Put("xrs/config_common_fonts.xrs", "{ = Fonts\n}\n");
    {
        installer::InstallerProgram program;
        EXPECT_TRUE(program.Startup());
        program.Cleanup();
    }
    platform::SetScreenSizeForTesting(0, 0);
}
