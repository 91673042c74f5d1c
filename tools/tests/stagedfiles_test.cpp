#include "tools/patchrunner/stagedfiles.h"

#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace patchrunner {
namespace {

    using toolstesting::Exists;
    using toolstesting::ReadFile;
    using toolstesting::WriteFile;

    TEST(IsStagedName, ThreeCharacterExtensionNoExtensionOrLibrary)
    {
        struct Case {
            char const* name;
            bool staged;
        };
        Case const cases[] = {
            { "casino_", true },
            { "libgame.so_", true },
            { "x.dll_", true },
            { "games.xrs_", true },
            { "a.jpeg_", false },
            { "a.js_", false },
            { "libgame.so.1_", false },
            { "casino", false },
            { "_", false },
            { "patchrunner.bak_", true },
        };
        for (auto const& c : cases)
            EXPECT_EQ(IsStagedName(c.name), c.staged) << c.name;
    }

    TEST(ReplacePendingFiles, ReadOnlyFolderLeavesOldAndStagedFile)
    {
        ScratchFolder scratch;
        toolstesting::OpenToAll(scratch.Path());
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/casino", "old");
        WriteFile(folder + "/casino_", "new");
        chmod(folder.c_str(), 0555);

        int const failures = toolstesting::InUnprivilegedChild([&] {
            FolderHandle const installation(folder);
            return static_cast<int>(ReplacePendingFiles(installation, ".").size());
        });
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(ReadFile(folder + "/casino"), "old");
        EXPECT_EQ(ReadFile(folder + "/casino_"), "new");
    }

    TEST(MoveBackStagedFiles, LeavesLinksBehind)
    {
        ScratchFolder scratch;
        std::filesystem::create_directories(scratch / "staging");
        std::filesystem::create_directories(scratch / "install");
        std::filesystem::create_directories(scratch / "outside");
        symlink((scratch / "outside").c_str(), (scratch / "staging/gfx").c_str());
        symlink("/etc/passwd", (scratch / "staging/casino_").c_str());
        // A folder of the installation that is a link is not followed either.
        std::filesystem::create_directories(scratch / "staging/sfx");
        WriteFile(scratch / "staging/sfx/x.wav", "sound");
        symlink((scratch / "outside").c_str(), (scratch / "install/sfx").c_str());

        FolderHandle const source(scratch / "staging");
        FolderHandle const destination(scratch / "install");
        EXPECT_EQ(MoveBackStagedFiles(source, destination, "patchrunner"), MoveBackResult::Done);
        EXPECT_FALSE(Exists(scratch / "install/gfx"));
        EXPECT_FALSE(Exists(scratch / "install/casino"));
        EXPECT_FALSE(Exists(scratch / "outside/x.wav"));
        EXPECT_TRUE(Exists(scratch / "staging/sfx/x.wav"));
    }

} // namespace
} // namespace patchrunner
