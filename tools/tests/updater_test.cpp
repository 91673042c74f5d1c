#include "tools/patchrunner/updater.h"

#include "tools/shortcuts/shortcutinfo.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace patchrunner {
namespace {

    using toolstesting::Exists;
    using toolstesting::ReadFile;
    using toolstesting::WriteFile;

    struct Start {
        std::string program;
        std::vector<std::string> arguments;
    };

    // An installation tree with its staging folder, and an updater whose contact
    // with the world is recorded.
    class UpdaterTest : public ::testing::Test {
    protected:
        UpdaterTest()
        {
            std::filesystem::create_directories(m_scratch / "install/gfx");
            m_paths.installation = m_scratch / "install";
            m_paths.stagingRoot = m_scratch / "data/Didiru";
            m_paths.staging = m_paths.stagingRoot + m_paths.installation + '/';
            m_paths.ownName = "patchrunner";
            m_paths.ownFile = m_scratch / "install/patchrunner";
            WriteFile(m_paths.ownFile, "updater", 0755);
            std::filesystem::create_directories(m_paths.staging);
        }

        int RunUpdater(std::vector<std::string> arguments)
        {
            UpdaterHooks hooks;
            hooks.sleep = [this](uint32_t milliseconds) { m_sleeps.push_back(milliseconds); };
            hooks.mutexExists = [this](char const* name) {
                m_probes.emplace_back(name);
                return m_busyProbes > 0 && m_busyProbes-- > 0;
            };
            hooks.box = [this](std::string const& caption, std::string const& text) {
                m_boxes.push_back(caption + ": " + text);
            };
            hooks.start = [this](FolderHandle const&, std::string const& name, std::vector<std::string> const& words) {
                m_starts.push_back({ Install(name), words });
                return true;
            };
            return Updater(std::move(arguments), m_paths, FolderHandle(m_paths.installation), hooks).Run();
        }

        // A run with the system's starts, the other hooks recorded, and
        // `betweenSteps` run once the run holds the installation folder and
        // before it replaces anything.
        int RunWithSystemStarts(std::vector<std::string> arguments, std::function<void()> const& betweenSteps)
        {
            UpdaterHooks hooks = SystemHooks(m_paths.installation);
            hooks.sleep = [](uint32_t) {};
            bool held = false;
            hooks.mutexExists = [&](char const*) {
                if (!std::exchange(held, true))
                    betweenSteps();
                return false;
            };
            hooks.box = [this](std::string const& caption, std::string const& text) {
                m_boxes.push_back(caption + ": " + text);
            };
            return Updater(std::move(arguments), m_paths, FolderHandle(m_paths.installation), hooks).Run();
        }

        // Puts a link to `target` in the place of the installation's path in one
        // step, as a user who owns the installation can; the folder itself
        // moves to "<scratch>/held".
        void SwapInstallationForLinkTo(std::string const& target)
        {
            std::string const link = m_scratch / "held";
            ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
            ASSERT_EQ(renameat2(AT_FDCWD, m_paths.installation.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0)
                << std::strerror(errno);
        }

        // A program that writes `word` and its user id into `record`.
        static void WriteMarker(
            std::string const& path, std::string const& word, std::string const& record, uid_t owner, mode_t mode)
        {
            WriteFile(path,
                "#!/bin/sh\n{ echo " + word + "; id -u; } > '" + record + ".tmp' && mv '" + record + ".tmp' '" + record
                    + "'\n",
                mode);
            ASSERT_EQ(chown(path.c_str(), owner, owner == 0 ? 0 : static_cast<gid_t>(-1)), 0);
        }

        static std::vector<std::string> Lines(std::string const& path)
        {
            std::vector<std::string> lines;
            if (!toolstesting::WaitForFile(path))
                return lines;
            std::istringstream in(ReadFile(path));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines;
        }

        std::string Install(std::string const& name) const { return m_paths.installation + '/' + name; }
        std::string Staged(std::string const& name) const { return m_paths.staging + name; }

        ScratchFolder m_scratch;
        UpdaterPaths m_paths;
        int m_busyProbes { 0 };
        std::vector<uint32_t> m_sleeps;
        std::vector<std::string> m_probes;
        std::vector<std::string> m_boxes;
        std::vector<Start> m_starts;
    };

    TEST_F(UpdaterTest, CommandLinesDecidePauseBoxesAndStart)
    {
        struct Case {
            std::vector<std::string> arguments;
            std::vector<uint32_t> sleeps;
            std::vector<std::string> boxes;
            std::vector<std::string> startArguments;
        };
        std::string const restartBox
            = "Information: The software has been updated and will be restarted.\n\nIf you "
              "receive this message again, please try to download the complete software package "
              "from our web site.";
        Case const cases[] = {
            { {}, { 2000 }, {}, {} },
            { { "updateconf=restart=1,restart_app=casino.exe" }, { 2000 }, {},
                { "updateconf=restart=1,restart_app=casino.exe" } },
            // restart_app ahead of restart no longer hides restart.
            { { "updateconf=restart_app=casino,restart=1,silent=0" }, { 2000 }, { restartBox },
                { "updateconf=restart_app=casino,restart=1,silent=0" } },
            // Without restart, what stands in front of "updateconf" is the main program's.
            { { "-x", "two words", "updateconf=sleep=0,message=Done,silent=0" }, {}, { "Information: Done" },
                { "-x", "two words" } },
            // "uninstall " is not the uninstall command.
            { { "uninstall", "" }, { 2000 }, {}, { "uninstall", "" } },
            // Arguments go on one by one as they came, up to the one holding
            // "updateconf" and what stands in front of it there; settings
            // values keep their blanks and gain no quotes.
            { { "a\"b c", "x", "", "pre-updateconf=sleep=0,silent=0,message=Hi there" }, {},
                { "Information: Hi there" }, { "a\"b c", "x", "", "pre-" } },
        };
        for (auto const& c : cases) {
            m_sleeps.clear();
            m_boxes.clear();
            m_starts.clear();
            EXPECT_EQ(RunUpdater(c.arguments), 1);
            EXPECT_EQ(m_sleeps, c.sleeps);
            EXPECT_EQ(m_boxes, c.boxes);
            ASSERT_EQ(m_starts.size(), 1u);
            EXPECT_EQ(m_starts[0].program, Install("casino"));
            EXPECT_EQ(m_starts[0].arguments, c.startArguments);
        }
    }

    TEST_F(UpdaterTest, SystemStartPassesArgumentsThroughTheElevationLibraryUnchanged)
    {
        toolstesting::OpenToAll(m_scratch.Path());
        toolstesting::OpenToAll(m_paths.installation);
        std::string const record = m_scratch / "record";
        toolstesting::WriteRecorder(Install("casino"), record);
        std::vector<std::string> const arguments { "a\"b c", "x", "", "back\\slash\\", "\"" };
        // Not root, so the start goes through the library's RunNonElevated.
        UpdaterHooks const hooks = SystemHooks(m_paths.installation);
        EXPECT_EQ(toolstesting::InUnprivilegedChild(
                      [&] { return hooks.start(FolderHandle(m_paths.installation), "casino", arguments) ? 1 : 0; }),
            1);
        ASSERT_TRUE(toolstesting::WaitForFile(record));
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(record));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 2 + arguments.size());
        EXPECT_EQ(lines[0], m_paths.installation);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), arguments);
    }

    // Root runs the updater in a user's installation, as sudo would, and the
    // user puts a link to a folder of root's in the place of the installation's
    // path once the run holds the folder. (a) There root's main program has no
    // execute bit: root must not give it one, nor run it. (b) The folder is
    // root's but open to all (1777) and holds the user's own main program: it
    // must not run as root. Nor may root replace files or keep shortcuts there.
    TEST_F(UpdaterTest, RootRunInAUsersInstallationWorksInTheFolderItHoldsAndNeverStartsAsRoot)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        struct Case {
            char const* what;
            mode_t folderMode;
            uid_t programOwner;
            mode_t programMode;
            bool startsAsUser;
        };
        Case const cases[] = {
            { "(a) root's program without an execute bit", 0755, 0, 0644, false },
            { "(b) the user's program in root's folder open to all", 01777, user, 0755, true },
        };
        toolstesting::OpenToAll(m_scratch.Path());
        m_paths.staging.clear();
        std::string const record = m_scratch / "record";
        std::string const roots = m_scratch / "roots";
        // Root's own installation there, whose shortcuts a run keeps under the new name.
        m_paths.shortcutFolders.applications = m_scratch / "applications";
        std::string const launcher = m_paths.shortcutFolders.applications + "/Casino/Casino.desktop";
        std::filesystem::create_directories(m_paths.shortcutFolders.applications + "/Casino");
        shortcuts::ShortcutInfo program;
        program.path = "/opt/casino/frontgate";
        ASSERT_TRUE(shortcuts::WriteShortcut(launcher, program));
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove_all(roots);
            std::filesystem::remove_all(record);
            std::filesystem::remove_all(m_scratch / "held");
            std::filesystem::create_directories(roots + "/xrs");
            ASSERT_EQ(chmod(roots.c_str(), c.folderMode), 0);
            WriteMarker(roots + "/casino", "linked", record, c.programOwner, c.programMode);
            WriteFile(roots + "/data.dat", "old");
            WriteFile(roots + "/data.dat_", "planted");
            WriteFile(roots + "/INSTALL.LOG", "Shell Link: " + launcher + "\n");
            WriteFile(roots + "/xrs/string_customer.xrs", "[Strings]\r\nDEDU_ZEZODU_ZAZEVEZI = \"Royal\"\r\n");
            // The user's installation, with the user's own main program as a download leaves it.
            std::filesystem::create_directories(m_paths.installation);
            WriteMarker(Install("casino"), "held", record, user, 0644);
            ASSERT_EQ(chown(m_paths.installation.c_str(), user, group), 0);

            setenv("SUDO_UID", std::to_string(user).c_str(), 1);
            EXPECT_EQ(1, RunWithSystemStarts({ "updateconf=restart=1,restart_app=casino" }, [&] {
                SwapInstallationForLinkTo(roots);
            }));
            unsetenv("SUDO_UID");
            std::filesystem::remove(m_paths.installation);
            std::filesystem::rename(m_scratch / "held", m_paths.installation);

            struct stat info { };
            ASSERT_EQ(stat((roots + "/casino").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.programMode);
            // The held folder's program is the user's own: it was made executable.
            ASSERT_EQ(stat(Install("casino").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0755u);
            EXPECT_EQ(ReadFile(roots + "/data.dat"), "old");
            EXPECT_EQ(ReadFile(roots + "/INSTALL.LOG"), "Shell Link: " + launcher + "\n");
            EXPECT_TRUE(Exists(launcher));
            // Whatever the path led to by the start runs as the user, or not at all.
            if (c.startsAsUser) {
                std::vector<std::string> const lines = Lines(record);
                ASSERT_EQ(lines.size(), 2u);
                EXPECT_EQ(lines[1], std::to_string(user)) << lines[0];
            }
            std::filesystem::remove_all(m_paths.installation);
        }
    }

    // The same swap in a run that replaces the updater: the copy that finishes
    // it is written in the folder the run holds, from the file that was
    // running, and nothing lands in the folder the link leads to.
    TEST_F(UpdaterTest, RootRunWritesItsHandOverCopyInTheFolderItHolds)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        toolstesting::OpenToAll(m_scratch.Path());
        ASSERT_EQ(chown(m_paths.installation.c_str(), user, group), 0);
        std::string const roots = m_scratch / "roots";
        std::filesystem::create_directories(roots);
        WriteFile(roots + "/patchrunner", "root's file", 0700);
        WriteFile(Staged("patchrunner"), "new updater");

        setenv("SUDO_UID", std::to_string(user).c_str(), 1);
        EXPECT_EQ(0, RunWithSystemStarts({ "updateconf=sleep=0" }, [&] { SwapInstallationForLinkTo(roots); }));
        unsetenv("SUDO_UID");
        EXPECT_EQ(ReadFile(m_scratch / "held/patchrunner.bak"), "updater");
        EXPECT_FALSE(Exists(roots + "/patchrunner.bak"));
    }

    // Root runs the updater in root's own installation, and between the start's
    // decision and the start the user swaps what the path leads to: the
    // installation's path for a link to the user's folder, or, where the
    // installation is open to all, the program's entry for the user's own
    // program. Root runs the file it looked at, or the user runs whatever
    // stands there; never root the user's.
    TEST_F(UpdaterTest, ASwapBetweenTheStartsDecisionAndTheStartChangesNeitherFileNorUser)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        toolstesting::OpenToAll(m_scratch.Path());
        m_paths.staging.clear();
        std::string const record = m_scratch / "record";
        std::string const users = m_scratch / "users";
        std::filesystem::create_directories(users);
        ASSERT_EQ(chown(users.c_str(), user, group), 0);
        struct Case {
            mode_t folderMode;
            bool swapEntry;
            std::vector<std::string> ran;
        };
        Case const cases[] = {
            { 0755, false, { "root-program", "0" } },
            { 0777, true, { "user-program", std::to_string(user) } },
        };
        setenv("SUDO_UID", std::to_string(user).c_str(), 1);
        for (Case const& c : cases) {
            SCOPED_TRACE(c.folderMode);
            std::filesystem::remove(record);
            ASSERT_EQ(chmod(m_paths.installation.c_str(), c.folderMode), 0);
            WriteMarker(users + "/casino", "user-program", record, user, 0755);
            WriteMarker(Install("casino"), "root-program", record, 0, 0755);
            SetBeforeStartForTesting([&] {
                if (c.swapEntry)
                    ASSERT_EQ(std::rename((users + "/casino").c_str(), Install("casino").c_str()), 0);
                else
                    SwapInstallationForLinkTo(users);
            });
            EXPECT_EQ(1, RunWithSystemStarts({ "updateconf=restart=1,restart_app=casino" }, [] {}));
            SetBeforeStartForTesting({});
            EXPECT_EQ(Lines(record), c.ran);
            if (!c.swapEntry) {
                std::filesystem::remove(m_paths.installation);
                std::filesystem::rename(m_scratch / "held", m_paths.installation);
            }
        }
        unsetenv("SUDO_UID");
    }

    TEST_F(UpdaterTest, WaitsWhileTheMainProgramOrItsLauncherRuns)
    {
        m_busyProbes = 2;
        RunUpdater({ "updateconf=sleep=0" });
        EXPECT_EQ(m_sleeps, (std::vector<uint32_t> { 1000, 1000 }));
        ASSERT_GE(m_probes.size(), 2u);
        EXPECT_EQ(m_probes[0], "KESTRUM_Casino_Launcher");
        EXPECT_EQ(m_probes.back(), "KESTRUM_Casino");
    }

    TEST_F(UpdaterTest, RestartAppMustBeAFileOfTheInstallation)
    {
        for (char const* app : { "../casino", "/bin/sh", "sub/casino", ".." }) {
            m_starts.clear();
            RunUpdater({ std::string("updateconf=sleep=0,restart_app=") + app });
            EXPECT_TRUE(m_starts.empty()) << app;
        }
    }

    TEST_F(UpdaterTest, MakesTheDownloadedMainProgramExecutableBeforeItStartsIt)
    {
        // The download writes files as data: a main program it brought back
        // after the seed's copy was deleted has no execute bit.
        struct Case {
            std::filesystem::perms before;
            std::filesystem::perms after;
        };
        using std::filesystem::perms;
        Case const cases[] = {
            { perms(0644), perms(0755) },
            { perms(0600), perms(0700) },
            { perms(0700), perms(0700) }, // already executable: left alone
            { perms(0750), perms(0750) },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.before));
            for (char const* settings : { "updateconf=sleep=0", "updateconf=sleep=0,restart=1" }) {
                m_starts.clear();
                // Each run removes the emptied staging folder.
                std::filesystem::create_directories(m_paths.staging);
                WriteFile(Staged("casino"), "downloaded casino");
                std::filesystem::permissions(Staged("casino"), c.before);
                RunUpdater({ settings });
                ASSERT_EQ(m_starts.size(), 1u) << settings;
                EXPECT_EQ(m_starts[0].program, Install("casino"));
                EXPECT_EQ(std::filesystem::status(Install("casino")).permissions() & perms::all, c.after) << settings;
            }
        }
    }

    // Root's run in a user's installation leaves the start to the invoking user:
    // only that user's own file gets an execute bit, never another name there
    // of root's file (a hard link, where the system lets a user make one).
    TEST_F(UpdaterTest, RootRunMakesExecutableOnlyAFileOfTheUserWhoRunsIt)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        ASSERT_EQ(chown(m_paths.installation.c_str(), user, group), 0);
        std::string const roots = m_scratch / "roots";
        WriteFile(roots, "root's program", 0644);
        setenv("SUDO_UID", std::to_string(user).c_str(), 1);
        for (bool const own : { false, true }) {
            std::filesystem::remove(Install("casino"));
            if (own) {
                WriteFile(Install("casino"), "downloaded casino", 0644);
                ASSERT_EQ(chown(Install("casino").c_str(), user, group), 0);
            } else {
                ASSERT_EQ(link(roots.c_str(), Install("casino").c_str()), 0);
            }
            RunUpdater({ "updateconf=sleep=0,restart=1" });
            struct stat info { };
            ASSERT_EQ(stat(Install("casino").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, own ? 0755u : 0644u) << own;
        }
        unsetenv("SUDO_UID");
    }

    TEST_F(UpdaterTest, BringsStagedFilesInAndReplacesPendingOnes)
    {
        std::filesystem::create_directories(Staged("xrs"));
        std::filesystem::create_directories(Staged("messages"));
        WriteFile(Staged("casino_"), "new casino");
        WriteFile(Staged("xrs/strings.xrs"), "strings");
        WriteFile(Staged("messages/inbox.dat"), "kept");
        WriteFile(Staged("player.messages"), "kept too");
        WriteFile(Install("casino"), "old casino", 0555);
        WriteFile(Install("gfx/table.png_"), "new table");
        WriteFile(Install("gfx/table.png"), "old table", 0444);
        WriteFile(Install("libgame.so_"), "new lib");
        WriteFile(Install("x.dll_"), "new dll");
        WriteFile(Install("a.jpeg_"), "not staged");

        RunUpdater({ "updateconf=sleep=0" });

        EXPECT_EQ(ReadFile(Install("casino")), "new casino");
        EXPECT_EQ(ReadFile(Install("xrs/strings.xrs")), "strings");
        EXPECT_EQ(ReadFile(Install("gfx/table.png")), "new table");
        EXPECT_EQ(ReadFile(Install("libgame.so")), "new lib");
        EXPECT_EQ(ReadFile(Install("x.dll")), "new dll");
        EXPECT_TRUE(Exists(Install("a.jpeg_")));
        EXPECT_FALSE(Exists(Install("a.jpeg")));
        EXPECT_FALSE(Exists(Install("messages")));
        // The stored messages stay where the main program keeps them, and so do their folders.
        EXPECT_EQ(ReadFile(Staged("messages/inbox.dat")), "kept");
        EXPECT_EQ(ReadFile(Staged("player.messages")), "kept too");
        EXPECT_FALSE(Exists(Staged("xrs")));
        EXPECT_TRUE(m_boxes.empty());
    }

    TEST_F(UpdaterTest, EmptyStagingGoesUpToTheDataRoot)
    {
        WriteFile(Staged("casino_"), "new casino");
        RunUpdater({ "updateconf=sleep=0" });
        EXPECT_FALSE(Exists(m_paths.stagingRoot));
        EXPECT_TRUE(Exists(m_scratch / "data"));
    }

    TEST_F(UpdaterTest, UninstallRemovesTheStagingTreeButMessages)
    {
        std::filesystem::create_directories(Staged("sub"));
        WriteFile(Staged("sub/file"), "x");
        WriteFile(Staged("other"), "x");
        EXPECT_EQ(RunUpdater({ "uninstall" }), 1);
        EXPECT_FALSE(Exists(m_paths.stagingRoot));
        EXPECT_TRUE(m_starts.empty());

        std::filesystem::create_directories(Staged("messages"));
        WriteFile(Staged("gone"), "x");
        RunUpdater({ "uninstall" });
        EXPECT_TRUE(Exists(Staged("messages")));
        EXPECT_FALSE(Exists(Staged("gone")));
    }

    TEST_F(UpdaterTest, OwnNameInStagingHandsOverToTheCopy)
    {
        WriteFile(Staged("patchrunner"), "new updater");
        WriteFile(Staged("casino_"), "new casino");

        EXPECT_EQ(RunUpdater({ "updateconf=sleep=0" }), 0);
        ASSERT_EQ(m_starts.size(), 1u);
        EXPECT_EQ(m_starts[0].program, Install("patchrunner.bak"));
        EXPECT_EQ(m_starts[0].arguments, std::vector<std::string> { "updateconf=sleep=0" });
        EXPECT_EQ(ReadFile(Install("patchrunner.bak")), "updater");
        // The copy does the work, the new updater included.
        EXPECT_EQ(ReadFile(Staged("patchrunner")), "new updater");

        m_paths.ownName = "patchrunner.bak";
        m_starts.clear();
        EXPECT_EQ(RunUpdater({ "updateconf=sleep=0" }), 1);
        EXPECT_EQ(ReadFile(Install("patchrunner")), "new updater");
        EXPECT_EQ(ReadFile(Install("casino")), "new casino");
        ASSERT_EQ(m_starts.size(), 1u);
        EXPECT_EQ(m_starts[0].program, Install("casino"));
    }

    TEST_F(UpdaterTest, FailedReplacementKeepsBothFilesAndAlwaysShowsTheBox)
    {
        // A folder where the target should be cannot be renamed over.
        std::filesystem::create_directories(Install("data.dat/inner"));
        WriteFile(Install("data.dat_"), "new");
        RunUpdater({ "updateconf=sleep=0,silent=1" });
        EXPECT_EQ(
            m_boxes, std::vector<std::string> { "Update error: Unable to update file data.dat (Is file readonly?)" });
        EXPECT_EQ(ReadFile(Install("data.dat_")), "new");
        EXPECT_TRUE(Exists(Install("data.dat/inner")));
    }

} // namespace
} // namespace patchrunner
