#include "tools/launchers/launch.h"

#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using toolstesting::Exists;
using toolstesting::WaitForFile;
using toolstesting::WriteFile;

// A program that leaves `marker` behind when it runs.
void Marker(std::string const& program, std::string const& marker)
{
    WriteFile(program, "#!/bin/sh\ntouch '" + marker + "'\n", 0755);
}

// The working folder a program recorded with WriteRecorder ran in.
std::string RecordedFolder(std::string const& record)
{
    if (!WaitForFile(record))
        return {};
    std::string const text = toolstesting::ReadFile(record);
    return text.substr(0, text.find('\n'));
}

TEST(Frontgate, StartsTheMainProgramFromItsOwnFolderElseTheInstaller)
{
    ScratchFolder scratch;
    std::string const install = scratch / "install";
    std::filesystem::create_directories(install);
    std::filesystem::create_directories(scratch / "elsewhere");
    ASSERT_TRUE(scratch.CopyIn(toolstesting::Built("frontgate"), "install/frontgate"));
    toolstesting::WriteRecorder(install + "/setupdesk", scratch / "installer.ran");
    // A main program in the current folder is not the installation's.
    Marker(scratch / "elsewhere/casino", scratch / "stray.ran");

    // Started from another folder, the programs still run in the installation's.
    EXPECT_EQ(toolstesting::Run(install + "/frontgate", {}, scratch / "elsewhere").exitCode, 0);
    EXPECT_EQ(RecordedFolder(scratch / "installer.ran"), install);

    toolstesting::WriteRecorder(install + "/casino", scratch / "casino.ran");
    std::filesystem::remove(scratch / "installer.ran");
    EXPECT_EQ(toolstesting::Run(install + "/frontgate", {}, scratch / "elsewhere").exitCode, 0);
    EXPECT_EQ(RecordedFolder(scratch / "casino.ran"), install);
    EXPECT_FALSE(Exists(scratch / "installer.ran"));
    EXPECT_FALSE(Exists(scratch / "stray.ran"));
}

TEST(Removalgate, StartsTheOriginalUninstallerByItsOwnName)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "elsewhere");
    struct Case {
        std::string self; // where removalgate is installed
        std::string original; // what it must start, empty for nothing
        int exitCode;
    };
    Case const cases[] = {
        { "app/uninstall", "app/uninstall-orig", 0 },
        // Only the file name is looked at: folders named so stay as they are.
        { "uninstall/app/uninstall", "uninstall/app/uninstall-orig", 0 },
        { "uninstall/app/remover", "", 1 },
        { "app/Uninstall", "", 1 },
    };
    for (auto const& c : cases) {
        std::filesystem::create_directories(std::filesystem::path(scratch / c.self).parent_path());
        ASSERT_TRUE(scratch.CopyIn(toolstesting::Built("removalgate"), c.self));
        std::string const record = scratch / "original.ran";
        std::filesystem::remove(record);
        if (!c.original.empty())
            toolstesting::WriteRecorder(scratch / c.original, record);
        EXPECT_EQ(toolstesting::Run(scratch / c.self, {}, scratch / "elsewhere").exitCode, c.exitCode) << c.self;
        if (!c.original.empty()) {
            EXPECT_EQ(RecordedFolder(record), std::filesystem::path(scratch / c.original).parent_path().string())
                << c.self;
        }
    }
    EXPECT_EQ(launchers::OriginalUninstaller("/a/uninstall/b/uninstall"), "/a/uninstall/b/uninstall-orig");
    EXPECT_EQ(launchers::OriginalUninstaller("/a/uninstall/b/remover"), "");
}

} // namespace
