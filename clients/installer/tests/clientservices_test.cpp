// The client-core tasks the installer starts: the screens' "URL" and "GIZMO"
// messages reach a URL dispatcher made through the task factories.
#include "installer/business/installerbusiness.h"

#include "clientstate.h"

#include "common/connection/connection.h"
#include "common/task/taskmanager.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/recordingprogram.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/text/characterconvert.h"
#include "hubframe/taskfactory/taskfactoryhandler.h"
#include "platform/file/programfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class InstallerTasks : public TempFolder {
protected:
    void SetUp() override
    {
        // The configuration singletons go back to their first state before this test writes its
        // own files, so no value from an earlier test is left in them.
        ResetClientState();
        TempFolder::SetUp();
        Put("xrs/config_common_main.xrs", "{ = Config\n KEYCODE_VALIDATION = 0\n}\n");
        // The desktop's opener.
        InstallRecordingProgram(At("bin/xdg-open"));
        // getenv gives null for an unset variable, and a std::string must not be built from null,
        // so a missing PATH is kept as an empty string.
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (At("bin") + ":" + m_savedPath).c_str(), 1);
        // No browser-window program: "GIZMO" pages open in the desktop's browser.
        std::filesystem::create_directories(At("program"));
        platform::SetProgramFolderForTesting(At("program"));
    }
    void TearDown() override
    {
        // The connection ends first, and the queue is then emptied while the temporary folder and
        // the changed PATH are still in place.
        common::Connection::Instance().Exit();
        CharacterConvert::Instance().Reset();
        msgcoord::Coordinator::Instance().ProcessQueue();
        ::setenv("PATH", m_savedPath.c_str(), 1);
        platform::SetProgramFolderForTesting("");
        ResetClientState();
        TempFolder::TearDown();
    }
    // Queues one message and runs the queue at once, so the receivers have been called by the time
    // this returns and the test can check their effects directly.
    static void Deliver(std::string const& name, std::vector<std::string> const& arguments)
    {
        msgcoord::Message message(name.c_str());
        for (std::string const& argument : arguments)
            message.AddArgument(argument);
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    std::vector<std::string> Opened(size_t count) const { return RecordedArguments(At("bin/xdg-open"), count); }

    HostGlobals m_globals;
    std::string m_savedPath;
};

} // namespace

TEST_F(InstallerTasks, InitStartsTheURLDispatcherThroughTheFactories)
{
    installer::InstallerBusiness business;
    ASSERT_TRUE(business.Init());
    auto const& registry = hubframe::taskfactory::TaskFactoryHandler::Instance();
    EXPECT_TRUE(registry.HasFactory("FilemapClient"));
    EXPECT_TRUE(registry.HasFactory("hubframe::URLDispatcher"));
    // The tasks join the running ones on the first pass.
    ASSERT_TRUE(business.Tick());
    EXPECT_TRUE(common::TaskManager::Instance().TaskExist("URLDispatcher"));

    // The sink has to exist before the message is delivered, because the refusal is written to the
    // log while the queue runs.
    ox::log::CaptureSink logged;
    Deliver("URL", { "file:///etc/passwd" });
    EXPECT_TRUE(logged.Contains("InvokeBrowser: Refused to open what is not a web address: file:///etc/passwd"));
    Deliver("URL", { "http://casino.example/register?campaign=7" });
    // Without the browser-window program the page opens in the desktop's browser.
    Deliver("GIZMO", { "https://casino.example/licence", "Licence" });
    std::vector<std::string> opened = Opened(2);
    // Sorting makes the comparison independent of which opener recorded its address first. The
    // refused file address must not be in the list.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened,
        (std::vector<std::string> { "http://casino.example/register?campaign=7", "https://casino.example/licence" }));
}
