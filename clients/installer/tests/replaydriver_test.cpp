/*
 * Checks that a recording asked for through the environment starts, and leaves its file behind,
 * exactly when kCanRecord is true, so the same expectations hold in both kinds of build.
 */
#include "installer/startup/replaydriver.h"

#include "groundwork/gui/inputreplay.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

TEST(ReplayDriver, RecordsOnlyWhereTheRecorderIsBuiltIn)
{
    HostGlobals globals;
    ScratchFolder folder;
    std::string const path = folder / "keys.txt";
    ::unsetenv("SETUPDESK_REPLAY");
    ::setenv("SETUPDESK_RECORD", path.c_str(), 1);
    {
        installer::ReplayDriver driver;
        EXPECT_EQ(driver.StartFromEnvironment(), installer::ReplayDriver::kCanRecord);
        EXPECT_EQ(InputReplay::Instance().IsRecording(), installer::ReplayDriver::kCanRecord);
    }
    ::unsetenv("SETUPDESK_RECORD");
    // The driver's scope has closed, so this expects its destruction to have ended the recording.
    EXPECT_FALSE(InputReplay::Instance().IsRecording());
    EXPECT_EQ(std::filesystem::exists(path), installer::ReplayDriver::kCanRecord);
}
