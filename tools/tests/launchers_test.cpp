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

TEST(Frontgate, StartsTheMainProgramFromItsOwnFolderElseTheInstaller)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "install");
    std::filesystem::create_directories(scratch / "elsewhere");
    ASSERT_TRUE(scratch.CopyIn(toolstesting::Built("frontgate"), "install/frontgate"));
    Marker(scratch / "install/setupdesk", scratch / "installer.ran");
    // A main program in the current folder is not the installation's.
    Marker(scratch / "elsewhere/casino", scratch / "stray.ran");

    EXPECT_EQ(toolstesting::Run(scratch / "install/frontgate", {}, scratch / "elsewhere").exitCode, 0);
    EXPECT_TRUE(WaitForFile(scratch / "installer.ran"));

    Marker(scratch / "install/casino", scratch / "casino.ran");
    std::filesystem::remove(scratch / "installer.ran");
    EXPECT_EQ(toolstesting::Run(scratch / "install/frontgate", {}, scratch / "elsewhere").exitCode, 0);
    EXPECT_TRUE(WaitForFile(scratch / "casino.ran"));
    EXPECT_FALSE(Exists(scratch / "installer.ran"));
    EXPECT_FALSE(Exists(scratch / "stray.ran"));
}

TEST(Removalgate, StartsTheOriginalUninstallerByItsOwnName)
{
    ScratchFolder scratch;
    struct Case {
        std::string self; // where removalgate is installed
        std::string original; // what it must start, empty for nothing
        int exitCode;
    };
    Case const cases[] = {
        { "app/uninstall", "app/uninstall-orig", 0 },
        // The first "uninstall" of the whole path is the one replaced.
        { "uninstall/app/uninstall", "uninstall-orig/app/uninstall", 0 },
        { "app/remover", "", 1 },
        { "app/Uninstall", "", 1 },
    };
    for (auto const& c : cases) {
        std::filesystem::create_directories(std::filesystem::path(scratch / c.self).parent_path());
        ASSERT_TRUE(scratch.CopyIn(toolstesting::Built("removalgate"), c.self));
        std::string const marker = scratch / "original.ran";
        std::filesystem::remove(marker);
        if (!c.original.empty()) {
            std::filesystem::create_directories(std::filesystem::path(scratch / c.original).parent_path());
            Marker(scratch / c.original, marker);
        }
        EXPECT_EQ(toolstesting::Run(scratch / c.self, {}, scratch.Path()).exitCode, c.exitCode) << c.self;
        if (!c.original.empty()) {
            EXPECT_TRUE(WaitForFile(marker)) << c.self;
        }
    }
    EXPECT_EQ(launchers::OriginalUninstaller("/a/uninstall/b/uninstall"), "/a/uninstall-orig/b/uninstall");
}

} // namespace
