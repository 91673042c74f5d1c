#include "tools/patchrunner/stagedfiles.h"

#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace patchrunner {
namespace {

    using toolstesting::Exists;
    using toolstesting::ReadFile;
    using toolstesting::WriteFile;

    // Runs `body` in a child process that a watchdog (SIGALRM) ends should it
    // wait far longer than any move takes; the child's exit code, or 128 plus
    // the signal that ended it.
    template<typename Body> int InWatchedChild(Body const& body)
    {
        pid_t const pid = fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            signal(SIGALRM, SIG_DFL);
            alarm(30);
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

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

    // Root's run in a user's installation, with its staging folder on the same
    // file system (renames) or on another (copies): what it brings or makes
    // there is the user's, in the modes it had, but for a folder that was
    // there and a file with another name, which need not be the run's to give.
    class MoveBackAsRoot : public ::testing::TestWithParam<bool> { };

    TEST_P(MoveBackAsRoot, WhatRootBringsIntoAUsersInstallationIsThatUsers)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        bool const across = GetParam();
        ScratchFolder scratch;
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder + "/gfx");
        ASSERT_EQ(chown(folder.c_str(), user, group), 0);
        toolstesting::OtherFileSystemFolder const other(folder);
        if (across && other.Path().empty())
            GTEST_SKIP() << "no folder on another file system than " << folder << " under /dev/shm";
        std::string const staging = (across ? other.Path() : scratch.Path()) + "/staging";
        std::filesystem::create_directories(staging + "/xrs/sub");
        std::filesystem::create_directories(staging + "/gfx");
        mode_t const mask = umask(022);
        WriteFile(staging + "/casino", "downloaded", 0644);
        WriteFile(staging + "/xrs/sub/strings.xrs", "strings", 0600);
        WriteFile(staging + "/gfx/table.png", "table", 0644);
        WriteFile(staging + "/data.dat_", "linked", 0644);
        ASSERT_EQ(link((staging + "/data.dat_").c_str(), (staging + "/../data.dat").c_str()), 0);

        FolderHandle const source(staging);
        FolderHandle const destination(folder);
        EXPECT_EQ(MoveBackStagedFiles(source, destination, "patchrunner"), MoveBackResult::Done);
        umask(mask);

        struct Expected {
            char const* name;
            bool users;
            mode_t mode; // 0: a folder, whose mode is the umask's
        };
        Expected const expected[] = {
            { "casino", true, 0644 },
            { "xrs", true, 0 },
            { "xrs/sub", true, 0 },
            { "xrs/sub/strings.xrs", true, 0600 },
            { "gfx", false, 0 },
            { "gfx/table.png", true, 0644 },
            // Renamed, the file keeps its other name; a copy has none.
            { "data.dat", across, 0644 },
        };
        for (auto const& e : expected) {
            struct stat info { };
            ASSERT_EQ(lstat((folder + '/' + e.name).c_str(), &info), 0) << e.name;
            EXPECT_EQ(info.st_uid, e.users ? user : 0u) << e.name;
            EXPECT_EQ(info.st_gid, e.users ? group : 0u) << e.name;
            if (e.mode != 0) {
                EXPECT_EQ(info.st_mode & 07777, e.mode) << e.name;
            }
        }
        EXPECT_EQ(ReadFile(folder + "/xrs/sub/strings.xrs"), "strings");
    }

    INSTANTIATE_TEST_SUITE_P(StagingFolder, MoveBackAsRoot, ::testing::Values(false, true),
        [](::testing::TestParamInfo<bool> const& staging) {
            return staging.param ? "OnAnotherFileSystem" : "OnTheSame";
        });

    // Whoever may write the installation can put anything at the name of the
    // temporary copy that a move across file systems writes: a FIFO, where an
    // open for writing waits for a reader, or another name of a file (the
    // user's own, which would then hold what root brought, or one elsewhere).
    TEST(MoveBackStagedFiles, AcrossFileSystemsNeitherWaitsOnNorWritesThroughWhatStandsAtTheTemporaryName)
    {
        ScratchFolder scratch;
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder);
        toolstesting::OtherFileSystemFolder const other(folder);
        if (other.Path().empty())
            GTEST_SKIP() << "no folder on another file system than " << folder << " under /dev/shm";
        std::string const mine = folder + "/mine.dat";
        std::string const outside = scratch / "outside.dat";
        std::string const temporary = folder + "/.casino.moving";
        struct Case {
            char const* what;
            std::function<int()> plant;
        };
        Case const cases[] = {
            { "a FIFO", [&] { return mkfifo(temporary.c_str(), 0666); } },
            { "a hard link to the user's file", [&] { return link(mine.c_str(), temporary.c_str()); } },
            { "a symbolic link", [&] { return symlink(outside.c_str(), temporary.c_str()); } },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what);
            WriteFile(mine, "mine");
            WriteFile(outside, "outside");
            std::filesystem::create_directories(other / "staging");
            WriteFile(other / "staging/casino", "brought", 0600);
            ASSERT_EQ(c.plant(), 0);

            int const status = InWatchedChild([&] {
                FolderHandle const source(other / "staging");
                FolderHandle const destination(folder);
                return MoveBackStagedFiles(source, destination, "patchrunner") == MoveBackResult::Done ? 0 : 1;
            });
            EXPECT_EQ(status, 0) << "128 + " << SIGALRM << ": the move waited until the watchdog ended it";
            EXPECT_EQ(ReadFile(folder + "/casino"), "brought");
            EXPECT_FALSE(Exists(temporary));
            EXPECT_EQ(ReadFile(mine), "mine");
            EXPECT_EQ(ReadFile(outside), "outside");

            std::filesystem::remove(folder + "/casino");
            std::filesystem::remove(temporary);
            std::filesystem::remove_all(other / "staging");
        }
    }

} // namespace
} // namespace patchrunner
