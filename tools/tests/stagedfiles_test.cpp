/*
 * Checks how staged files reach an installation: which names count as staged, how a file named
 * with a trailing underscore replaces the one without it, and how a staging tree is moved back.
 * Each file-moving test lays out folders in a scratch folder, opens them as handles, runs one
 * operation for a given user id, then looks at what is left on disk. The rules for root follow
 * from the id passed in, so refusals for id 0 can be tested without being root. Changing ownership
 * does need root, and such parts are skipped or guarded. A refused, skipped or failed file has to
 * stay where it was, with its content unchanged.
 */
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
        // A failed fork gives -1, which no exit status can equal, so a caller that expects 0 fails
        // instead of taking the body as run.
        pid_t const pid = fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            // The default action has to be back before the alarm is set: an ignored or handled
            // SIGALRM, inherited from the test program, would leave the child waiting. The alarm
            // is set in the child because fork does not pass on a pending one.
            signal(SIGALRM, SIG_DFL);
            alarm(30);
            // _exit keeps the child from running on into the remaining tests, and from flushing
            // output buffers copied from the parent, which would print their text twice. Only the
            // low eight bits of the result reach the parent.
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // WEXITSTATUS means something only after a normal exit, so that is asked first. With
        // SIGALRM as 14, as on Linux, a child ended by the watchdog gives 128 + 14 = 142.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TEST(IsStagedName, ThreeCharacterExtensionNoExtensionOrLibrary)
    {
        struct Case {
            char const* name;
            bool staged;
        };
        // What counts is the last extension before the underscore: "dll" has three characters,
        // while "jpeg" has four, "js" two and "1" in "libgame.so.1_" one. "so" passes in spite of
        // its two letters, as a library. A lone "_" has no name left in front of it.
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
        // Renaming needs write permission on the folder, not on the files, so 0555 is enough to
        // make the replacement fail. Root ignores these bits, hence the unprivileged child below.
        chmod(folder.c_str(), 0555);

        // The folder is opened and geteuid() is called inside the body, so both go by the child's
        // user. The number of failed files comes back as the child's result.
        int const failures = toolstesting::InUnprivilegedChild([&] {
            FolderHandle const installation(folder);
            return static_cast<int>(ReplacePendingFiles(installation, ".", geteuid()).failed.size());
        });
        // Write permission comes back before the checks, so that the folder can be emptied again
        // even when one of them fails.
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
        // The two modes differ on purpose: 0600 on the link's target and 0444 on the staged file
        // make it visible which of the two was changed.
        WriteFile(secret, "secret", 0600);
        WriteFile(folder + "/casino.dat_", "new", 0444);
        // Whoever may write the folder swaps the staged file for a link between
        // the updater's look at it and its change of the mode.
        SetBeforeModeChangeForTesting([&] {
            // The rename must come first, since a symbolic link cannot be created at a name in
            // use. It keeps the same file under another name, so a change made through an open
            // descriptor still arrives there.
            std::filesystem::rename(folder + "/casino.dat_", folder + "/swapped");
            std::filesystem::create_symlink(secret, folder + "/casino.dat_");
        });
        FolderHandle const installation(folder);
        (void)ReplacePendingFiles(installation, ".", geteuid());
        // The hook refers to this test's local variables and must be gone before they are, or a
        // later replacement would call it with dangling references.
        SetBeforeModeChangeForTesting({});

        struct stat info { };
        ASSERT_EQ(stat(secret.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFile(secret), "secret");
        ASSERT_EQ(stat((folder + "/swapped").c_str(), &info), 0);
        // The staged file did get its owner write bit, 0444 | 0200 = 0644, under its new name.
        // Without this check the test would also pass if no mode were changed at all. The mask
        // 07777 drops the file type bits.
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }

    TEST(ReplacePendingFiles, RootReplacesOnlyInFoldersNobodyElseMayChange)
    {
        ScratchFolder scratch;
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/casino", "old");
        WriteFile(folder + "/casino_", "new");
        // A folder of another user than root: as root, the test gives it away.
        uid_t owner = geteuid();
        gid_t group = getegid();
        // From here on, `owner` is a user other than root in either case: the one running the
        // test, or "nobody", who has been given the folder.
        if (owner == 0) {
            ASSERT_TRUE(toolstesting::NobodyUser(owner, group)) << "needs a user \"nobody\" when run as root";
            ASSERT_EQ(chown(folder.c_str(), owner, group), 0);
        }
        FolderHandle const installation(folder);
        EXPECT_FALSE(MayReplaceIn(installation, 0));
        // A refusal is counted apart from a failure: the one staged file shows up in `refused`,
        // while `failed` stays empty.
        PendingReplacement const refused = ReplacePendingFiles(installation, ".", 0);
        EXPECT_EQ(refused.refused, 1u);
        EXPECT_TRUE(refused.failed.empty());
        EXPECT_EQ(ReadFile(folder + "/casino"), "old");
        EXPECT_EQ(ReadFile(folder + "/casino_"), "new");

        // Its owner replaces as before.
        PendingReplacement const replaced = ReplacePendingFiles(installation, ".", owner);
        EXPECT_TRUE(replaced.failed.empty());
        EXPECT_EQ(replaced.refused, 0u);
        EXPECT_EQ(ReadFile(folder + "/casino"), "new");

        // Root's folder that a group may write is refused as well.
        if (geteuid() == 0) {
            // The handle opened earlier is used on: owner and mode are looked up again at each
            // question, so the changes made here count at once. Root now owns the folder, and the
            // group's write bit in 0775 alone is the reason to refuse.
            ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
            WriteFile(folder + "/casino_", "newer");
            EXPECT_FALSE(MayReplaceIn(installation, 0));
            EXPECT_EQ(ReplacePendingFiles(installation, ".", 0).refused, 1u);
            EXPECT_EQ(ReadFile(folder + "/casino"), "new");
            // Taking away the group's write bit, 0775 to 0755, is all it needs to turn the answer
            // around.
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            EXPECT_TRUE(MayReplaceIn(installation, 0));
        }
    }

    TEST(MoveBackStagedFiles, LeavesLinksBehind)
    {
        ScratchFolder scratch;
        std::filesystem::create_directories(scratch / "staging");
        std::filesystem::create_directories(scratch / "install");
        std::filesystem::create_directories(scratch / "outside");
        // One link stands for a folder and one for a file, as a walk through the staging tree
        // meets them in different places.
        symlink((scratch / "outside").c_str(), (scratch / "staging/gfx").c_str());
        symlink("/etc/passwd", (scratch / "staging/casino_").c_str());
        // A folder of the installation that is a link is not followed either.
        std::filesystem::create_directories(scratch / "staging/sfx");
        WriteFile(scratch / "staging/sfx/x.wav", "sound");
        symlink((scratch / "outside").c_str(), (scratch / "install/sfx").c_str());

        FolderHandle const source(scratch / "staging");
        FolderHandle const destination(scratch / "install");
        // Skipped links are no error: the move still reports Done, so the result alone does not
        // tell that everything was moved.
        EXPECT_EQ(MoveBackStagedFiles(source, destination, "patchrunner", geteuid()), MoveBackResult::Done);
        EXPECT_FALSE(Exists(scratch / "install/gfx"));
        EXPECT_FALSE(Exists(scratch / "install/casino"));
        EXPECT_FALSE(Exists(scratch / "outside/x.wav"));
        // A file whose destination folder is a link is not dropped but stays in staging.
        EXPECT_TRUE(Exists(scratch / "staging/sfx/x.wav"));
    }

    // Root's staged files are root's: root brings them neither into a folder
    // that another user may change (the folder itself, one below it, or root's
    // folder that a group may write), nor out of a staging folder open to others.
    TEST(MoveBackStagedFiles, RootBringsNothingIntoOrOutOfAFolderThatAnotherUserMayChange)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        struct Case {
            char const* what;
            char const* folder; // changed, below the installation ("." for itself)
            bool staging; // in the staging folder instead
            uid_t owner;
            mode_t mode;
        };
        Case const cases[] = {
            { "an installation of another user's", ".", false, user, 0755 },
            { "root's installation that a group may write", ".", false, 0, 0775 },
            { "a folder of another user's in root's installation", "xrs", false, user, 0755 },
            { "a staging folder open to all", "xrs", true, 0, 0777 },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what);
            ScratchFolder scratch;
            std::string const folder = scratch / "install";
            std::string const staging = scratch / "staging";
            std::filesystem::create_directories(folder + "/xrs");
            std::filesystem::create_directories(staging + "/xrs");
            WriteFile(staging + "/xrs/key", "root's key", 0600);
            // With "." the path ends in "/.", which names the installation folder itself.
            std::string const changed = (c.staging ? staging : folder) + '/' + c.folder;
            ASSERT_EQ(chown(changed.c_str(), c.owner, c.owner == 0 ? 0 : group), 0);
            ASSERT_EQ(chmod(changed.c_str(), c.mode), 0);

            FolderHandle const source(staging);
            FolderHandle const destination(folder);
            // Done comes back here too, though nothing moved; only the files show the refusal.
            EXPECT_EQ(MoveBackStagedFiles(source, destination, "patchrunner", 0), MoveBackResult::Done);
            EXPECT_FALSE(Exists(folder + "/xrs/key"));
            EXPECT_EQ(ReadFile(staging + "/xrs/key"), "root's key");
        }
        // Into root's own, it moves.
        ScratchFolder scratch;
        // This counterpart shows that the refusals above are not simply a move that does nothing.
        // The installation has no "xrs" yet, so the move has to create it.
        std::filesystem::create_directories(scratch / "install");
        std::filesystem::create_directories(scratch / "staging/xrs");
        WriteFile(scratch / "staging/xrs/key", "root's key", 0600);
        EXPECT_EQ(
            MoveBackStagedFiles(FolderHandle(scratch / "staging"), FolderHandle(scratch / "install"), "patchrunner", 0),
            MoveBackResult::Done);
        EXPECT_EQ(ReadFile(scratch / "install/xrs/key"), "root's key");
    }

    // Whoever may write the installation can put anything at the name of the
    // temporary copy that a move across file systems writes: a FIFO, where an
    // open for writing waits for a reader, or another name of a file (the
    // user's own, which would then hold what root brought, or one elsewhere).
    TEST(MoveBackStagedFiles, AcrossFileSystemsNeitherWaitsOnNorWritesThroughWhatStandsAtTheTemporaryName)
    {
        ScratchFolder scratch;
        std::string const folder = scratch / "install";
        std::filesystem::create_directories(folder);
        // Within one file system a rename would do, and no temporary copy would be written. The
        // staging folder therefore has to be on another one.
        toolstesting::OtherFileSystemFolder const other(folder);
        if (other.Path().empty())
            GTEST_SKIP() << "no folder on another file system than " << folder << " under /dev/shm";
        std::string const mine = folder + "/mine.dat";
        std::string const outside = scratch / "outside.dat";
        // This must be the very name that the move uses for "casino"; otherwise the planted
        // entries would be in nobody's way and the checks would prove nothing.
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

            // Opening a FIFO for writing blocks until a reader comes, which would hang the whole
            // test run, so the move runs in a child. Its changes on disk are seen here, but only
            // its exit code comes back.
            int const status = InWatchedChild([&] {
                FolderHandle const source(other / "staging");
                FolderHandle const destination(folder);
                return MoveBackStagedFiles(source, destination, "patchrunner", geteuid()) == MoveBackResult::Done ? 0
                                                                                                                  : 1;
            });
            EXPECT_EQ(status, 0) << "128 + " << SIGALRM << ": the move waited until the watchdog ended it";
            EXPECT_EQ(ReadFile(folder + "/casino"), "brought");
            EXPECT_FALSE(Exists(temporary));
            EXPECT_EQ(ReadFile(mine), "mine");
            EXPECT_EQ(ReadFile(outside), "outside");

            // The next round plants at the same name, and mkfifo, link and symlink all fail if it
            // exists. Removing a name that is already gone is no error.
            std::filesystem::remove(folder + "/casino");
            std::filesystem::remove(temporary);
            std::filesystem::remove_all(other / "staging");
        }
    }

} // namespace
} // namespace patchrunner
