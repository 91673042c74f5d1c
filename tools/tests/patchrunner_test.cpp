// The updater program run as the installer runs it, in a temporary
// installation with its staging folder.

#include "platform/ipc/namedmutex.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using toolstesting::Exists;
using toolstesting::ReadFile;
using toolstesting::WaitForFile;
using toolstesting::WriteFile;

class PatchrunnerTest : public ::testing::Test {
protected:
    PatchrunnerTest()
    {
        std::filesystem::create_directories(m_install);
        std::filesystem::create_directories(m_staging);
        // The mutexes and the staging folder follow the data folder, in this
        // process and in the updater alike.
        setenv("XDG_DATA_HOME", (m_scratch / "data").c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("PLATFORM_NONINTERACTIVE", "1", 1);
        toolstesting::WriteRecorder(m_install + "/casino", m_record);
    }

    toolstesting::Result RunUpdater(std::string const& program, std::vector<std::string> const& arguments)
    {
        return toolstesting::Run(program, arguments, m_install);
    }

    std::vector<std::string> Record()
    {
        std::vector<std::string> lines;
        if (!WaitForFile(m_record))
            return lines;
        std::istringstream in(ReadFile(m_record));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ScratchFolder m_scratch;
    std::string const m_install = m_scratch / "install";
    std::string const m_staging = m_scratch.Path() + "/data/Didiru" + m_install + "/";
    std::string const m_record = m_scratch / "casino.record";
};

TEST_F(PatchrunnerTest, WaitsForTheMainProgramThenStartsItWithTheCommandLine)
{
    WriteFile(m_install + "/casino.dat_", "new data");
    platform::NamedMutex mainProgram;
    bool existed = true;
    ASSERT_TRUE(mainProgram.Create("KESTRUM_Casino", existed));
    ASSERT_FALSE(existed);

    toolstesting::Result result;
    std::thread updater([&] {
        result
            = RunUpdater(toolstesting::Built("patchrunner"), { "updateconf=sleep=0,restart=1,restart_app=casino.exe" });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(Exists(m_record));
    EXPECT_EQ(ReadFile(m_install + "/casino.dat_"), "new data");
    mainProgram.Close();
    updater.join();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ReadFile(m_install + "/casino.dat"), "new data");
    std::vector<std::string> const record = Record();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], m_install);
    EXPECT_EQ(record[2], "updateconf=sleep=0,restart=1,restart_app=casino.exe");
}

TEST_F(PatchrunnerTest, ReplacesItselfThroughItsCopy)
{
    std::string const updater = m_install + "/patchrunner";
    ASSERT_TRUE(m_scratch.CopyIn(toolstesting::Built("patchrunner"), "install/patchrunner"));
    WriteFile(m_staging + "patchrunner", "the new updater", 0755);
    WriteFile(m_staging + "casino.dat", "new data");

    toolstesting::Result const result = RunUpdater(updater, { "updateconf=sleep=0" });
    EXPECT_EQ(result.exitCode, 0);
    // The copy finished the run: the new updater is in place and the main program started.
    ASSERT_EQ(Record().size(), 2u);
    EXPECT_TRUE(Exists(m_install + "/patchrunner.bak"));
    EXPECT_EQ(ReadFile(updater), "the new updater");
    EXPECT_EQ(ReadFile(m_install + "/casino.dat"), "new data");
}

TEST_F(PatchrunnerTest, UninstallRemovesTheStagingFolder)
{
    WriteFile(m_staging + "casino.dat", "data");
    EXPECT_EQ(RunUpdater(toolstesting::Built("patchrunner"), { "uninstall" }).exitCode, 1);
    EXPECT_FALSE(Exists(m_staging));
    EXPECT_FALSE(Exists(m_record));
}

} // namespace
