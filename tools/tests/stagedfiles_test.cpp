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
            return static_cast<int>(ReplacePendingFiles(installation, ".", geteuid()).size());
        });
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(ReadFile(folder + "/casino"), "old");
        EXPECT_EQ(ReadFile(folder + "/casino_"), "new");
    }

    TEST(ReplacePendingFiles, ModeIsChangedOnTheFileLookedAtNeverThroughALinkPutInItsPlace)
    {
        ScratchFolder scratch;
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder);
        std::string const secret = scratch / "secret";
        WriteFile(secret, "secret", 0600);
        WriteFile(folder + "/casino.dat_", "new", 0444);
        // Whoever may write the folder swaps the staged file for a link between
        // the updater's look at it and its change of the mode.
        SetBeforeModeChangeForTesting([&] {
            std::filesystem::rename(folder + "/casino.dat_", folder + "/swapped");
            std::filesystem::create_symlink(secret, folder + "/casino.dat_");
        });
        FolderHandle const installation(folder);
        (void)ReplacePendingFiles(installation, ".", geteuid());
        SetBeforeModeChangeForTesting({});

        struct stat info { };
        ASSERT_EQ(stat(secret.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFile(secret), "secret");
        ASSERT_EQ(stat((folder + "/swapped").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }

    TEST(ReplacePendingFiles, RootReplacesOnlyInFoldersRootOwns)
    {
        ScratchFolder scratch;
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/casino", "old");
        WriteFile(folder + "/casino_", "new");
        // A folder of another user than root: as root, the test gives it away.
        uid_t owner = geteuid();
        gid_t group = getegid();
        if (owner == 0) {
            ASSERT_TRUE(toolstesting::NobodyUser(owner, group)) << "needs a user \"nobody\" when run as root";
            ASSERT_EQ(chown(folder.c_str(), owner, group), 0);
        }
        FolderHandle const installation(folder);
        EXPECT_FALSE(MayReplaceIn(installation, 0));
        EXPECT_EQ(ReplacePendingFiles(installation, ".", 0), std::vector<std::string> { "casino" });
        EXPECT_EQ(ReadFile(folder + "/casino"), "old");
        EXPECT_EQ(ReadFile(folder + "/casino_"), "new");

        // Its owner replaces as before.
        EXPECT_TRUE(ReplacePendingFiles(installation, ".", owner).empty());
        EXPECT_EQ(ReadFile(folder + "/casino"), "new");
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
