#include "tools/patchrunner/updater.h"

#include "platform/window/messagebox.h"
#include "tools/patchrunner/printablename.h"
#include "tools/shortcuts/shortcutinfo.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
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
            hooks.start = [this](FolderHandle const&, std::string const& name, StartKind,
                              std::vector<std::string> const& words, std::string&) {
                m_starts.push_back({ Install(name), words });
                return true;
            };
            hooks.notice = [this](std::string const& text) { m_notices.push_back(text); };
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
            hooks.notice = [this](std::string const& text) { m_notices.push_back(text); };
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

        std::string Install(std::string const& name) const { return m_paths.installation + '/' + name; }
        std::string Staged(std::string const& name) const { return m_paths.staging + name; }

        ScratchFolder m_scratch;
        UpdaterPaths m_paths;
        int m_busyProbes { 0 };
        std::vector<uint32_t> m_sleeps;
        std::vector<std::string> m_probes;
        std::vector<std::string> m_boxes;
        std::vector<std::string> m_notices;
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
        std::string const record = m_scratch / "record";
        toolstesting::WriteRecorder(Install("casino"), record);
        std::vector<std::string> const arguments { "a\"b c", "x", "", "back\\slash\\", "\"" };
        // Not root, so the start goes through the library's RunNonElevated.
        UpdaterHooks const hooks = SystemHooks(m_paths.installation);
        EXPECT_EQ(toolstesting::InUnprivilegedChild([&] {
            std::string why;
            return hooks.start(FolderHandle(m_paths.installation), "casino", StartKind::Program, arguments, why) ? 1
                                                                                                                 : 0;
        }),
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
    // must not run at all. Nor may root replace files or keep shortcuts there.
    // What runs is the program of the held folder, the user's own, as the user.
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
        };
        Case const cases[] = {
            { "(a) root's program without an execute bit", 0755, 0, 0644 },
            { "(b) the user's program in root's folder open to all", 01777, user, 0755 },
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
            EXPECT_EQ(toolstesting::RecordLines(record), (std::vector<std::string> { "held", std::to_string(user) }));
            std::filesystem::remove_all(m_paths.installation);
        }
    }

    // Root runs the updater in a user's installation, as sudo would: what root
    // finds in its staging folder is root's, and lands neither there nor in
    // the user's hands, the updater's own new file (whose copy would finish
    // the run) included. It says so once.
    TEST_F(UpdaterTest, RootRunBringsItsStagedFilesOnlyIntoAnInstallationNobodyElseMayChange)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        ASSERT_EQ(chown(m_paths.installation.c_str(), user, group), 0);
        WriteFile(Staged("casino"), "root's casino", 0600);
        std::filesystem::create_directories(Staged("xrs"));
        WriteFile(Staged("xrs/strings.xrs"), "root's strings", 0600);
        WriteFile(Staged("patchrunner"), "new updater");

        setenv("SUDO_UID", std::to_string(user).c_str(), 1);
        EXPECT_EQ(RunUpdater({ "updateconf=sleep=0" }), 1);
        EXPECT_EQ(RunUpdater({ "updateconf=sleep=0" }), 1);
        unsetenv("SUDO_UID");
        for (char const* name : { "casino", "xrs", "patchrunner.bak" })
            EXPECT_FALSE(Exists(Install(name))) << name;
        EXPECT_EQ(ReadFile(Staged("casino")), "root's casino");
        EXPECT_EQ(ReadFile(Staged("xrs/strings.xrs")), "root's strings");
        EXPECT_EQ(ReadFile(Staged("patchrunner")), "new updater");
        ASSERT_EQ(m_notices.size(), 2u);
        EXPECT_EQ(m_notices[0],
            "The staged files in " + m_paths.staging
                + " were not brought in: root brings files only into an installation folder that nobody else may "
                  "change.");

        // In root's own installation the same files come in.
        m_notices.clear();
        ASSERT_EQ(chown(m_paths.installation.c_str(), 0, 0), 0);
        std::filesystem::remove(Staged("patchrunner"));
        RunUpdater({ "updateconf=sleep=0" });
        EXPECT_EQ(ReadFile(Install("casino")), "root's casino");
        EXPECT_EQ(ReadFile(Install("xrs/strings.xrs")), "root's strings");
        EXPECT_TRUE(m_notices.empty());
    }

    // A root run finds its staging folder only along folders that nobody else
    // may change: where a folder on the way is a link, another user's, or
    // root's but open to all without the sticky bit, neither the update nor
    // the uninstall moves or removes anything there, even in root's own
    // installation.
    TEST_F(UpdaterTest, RootRunOpensItsStagingFolderOnlyAlongFoldersNobodyElseMayChange)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        std::string const data = m_scratch / "data";
        std::string const roots = m_scratch / "rootonly";
        struct Case {
            char const* what;
            std::function<void()> lay;
        };
        Case const cases[] = {
            { "a link to root's folder",
                [&] {
                    std::filesystem::rename(data, m_scratch / "moved");
                    std::filesystem::create_directory_symlink(roots, data);
                } },
            { "another user's folder", [&] { ASSERT_EQ(chown(data.c_str(), user, group), 0); } },
            { "root's folder open to all", [&] { ASSERT_EQ(chmod(data.c_str(), 0777), 0); } },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove_all(data);
            std::filesystem::remove_all(m_scratch / "moved");
            std::filesystem::remove_all(roots);
            // Root's folder where the link leads has the staging path's layout.
            std::string const rootsStaging = roots + "/Didiru" + m_paths.installation;
            std::filesystem::create_directories(rootsStaging);
            ASSERT_EQ(chmod(roots.c_str(), 0700), 0);
            WriteFile(rootsStaging + "/id_ed25519", "root's key", 0600);
            std::filesystem::create_directories(m_paths.staging);
            WriteFile(Staged("casino.dat"), "staged");
            c.lay();

            RunUpdater({ "updateconf=sleep=0" });
            RunUpdater({ "uninstall" });
            EXPECT_FALSE(Exists(Install("id_ed25519")));
            EXPECT_FALSE(Exists(Install("casino.dat")));
            EXPECT_EQ(ReadFile(rootsStaging + "/id_ed25519"), "root's key");
        }
        // Along root's own folders, the sticky temporary folder included, it does both.
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(m_paths.staging);
        WriteFile(Staged("casino.dat"), "staged");
        RunUpdater({ "updateconf=sleep=0" });
        EXPECT_EQ(ReadFile(Install("casino.dat")), "staged");
        std::filesystem::create_directories(m_paths.staging);
        WriteFile(Staged("more.dat"), "staged");
        RunUpdater({ "uninstall" });
        EXPECT_FALSE(Exists(m_paths.stagingRoot));
    }

    // Root leaves the staged files of a folder that another user may change
    // where they are, and says so once for the folder, however many there are.
    TEST_F(UpdaterTest, RootRunSaysOnceHowManyStagedFilesItLeftInAFolderItMayNotChange)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        ASSERT_EQ(chown(Install("gfx").c_str(), user, group), 0);
        for (int i = 0; i < 3000; ++i)
            WriteFile(Install("gfx/planted" + std::to_string(i) + ".png_"), "x");
        WriteFile(Install("gfx/planted0.png"), "old");
        RunUpdater({ "updateconf=sleep=0" });
        EXPECT_EQ(m_boxes,
            std::vector<std::string> { "Update error: Unable to update 3000 files in gfx: root replaces files only in "
                                       "a folder that nobody else may change." });
        EXPECT_EQ(ReadFile(Install("gfx/planted0.png")), "old");
    }

    // Root runs the updater in an installation of its own or of the invoking
    // user's, and between the start's decision and the start the installation's
    // path is swapped for a link to a folder of the other's with the other's
    // program. Root runs the file it looked at, and the user the user's own:
    // the start goes by name in the held folder, never by the path.
    TEST_F(UpdaterTest, ASwapBetweenTheStartsDecisionAndTheStartChangesNeitherFileNorUser)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        toolstesting::OpenToAll(m_scratch.Path());
        m_paths.staging.clear();
        std::string const record = m_scratch / "record";
        std::string const other = m_scratch / "other";
        struct Case {
            uid_t owner;
            std::vector<std::string> ran;
        };
        // Root's program too runs as the user who invoked the run.
        Case const cases[] = {
            { 0, { "root-program", std::to_string(user) } },
            { user, { "user-program", std::to_string(user) } },
        };
        auto const word = [](uid_t owner) { return owner == 0 ? "root-program" : "user-program"; };
        setenv("SUDO_UID", std::to_string(user).c_str(), 1);
        for (Case const& c : cases) {
            SCOPED_TRACE(c.owner);
            std::filesystem::remove(record);
            uid_t const others = c.owner == 0 ? user : 0;
            std::filesystem::create_directories(other);
            ASSERT_EQ(chown(other.c_str(), others, others == 0 ? 0 : group), 0);
            WriteMarker(other + "/casino", word(others), record, others, 0755);
            ASSERT_EQ(chown(m_paths.installation.c_str(), c.owner, c.owner == 0 ? 0 : group), 0);
            WriteMarker(Install("casino"), word(c.owner), record, c.owner, 0755);
            SetBeforeStartForTesting([&] { SwapInstallationForLinkTo(other); });
            EXPECT_EQ(1, RunWithSystemStarts({ "updateconf=restart=1,restart_app=casino" }, [] {}));
            SetBeforeStartForTesting({});
            EXPECT_EQ(toolstesting::RecordLines(record), c.ran);
            std::filesystem::remove(m_paths.installation);
            std::filesystem::rename(m_scratch / "held", m_paths.installation);
            std::filesystem::remove_all(other);
        }
        unsetenv("SUDO_UID");
    }

    // Root's run starts root's own program in a folder only root may change,
    // and the invoking user's own program in that user's own folder; otherwise
    // nothing, and it says why. Where another user invoked the run, either
    // runs as that user: only root's own session starts a program as root.
    TEST_F(UpdaterTest, RootRunStartsOnlyRootsOwnOrTheInvokingUsersOwnProgramAndAsRootOnlyInRootsOwnSession)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        toolstesting::OpenToAll(m_scratch.Path());
        m_paths.staging.clear();
        std::string const record = m_scratch / "record";
        std::string const nobody = std::to_string(user);
        // A user id without an account: nobody to start the program as.
        uid_t unknown = 61999;
        while (getpwuid(unknown))
            ++unknown;
        struct Case {
            char const* what;
            uid_t folderOwner;
            mode_t folderMode;
            uid_t programOwner;
            std::string invoker; // SUDO_UID; empty: nobody invoked the run
            std::vector<std::string> ran; // empty: nothing started
        };
        Case const cases[] = {
            { "the invoking user's program in the user's folder", user, 0755, user, nobody, { "ran", nobody } },
            { "root's program in root's folder", 0, 0755, 0, nobody, { "ran", nobody } },
            { "root's program in root's folder, nobody invoking", 0, 0755, 0, "", { "ran", "0" } },
            { "root's program in root's folder, invoked by root", 0, 0755, 0, "0", { "ran", "0" } },
            { "root's program in root's folder, the invoker without an account", 0, 0755, 0, std::to_string(unknown),
                {} },
            { "root's program in the user's folder", user, 0755, 0, nobody, {} },
            { "the user's program in root's folder", 0, 0755, user, nobody, {} },
            { "the user's program in root's folder open to all", 0, 01777, user, nobody, {} },
            { "root's program in root's folder open to all", 0, 01777, 0, nobody, {} },
            { "the user's program in the user's folder, nobody invoking", user, 0755, user, "", {} },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove(record);
            m_notices.clear();
            ASSERT_EQ(chown(m_paths.installation.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : group), 0);
            ASSERT_EQ(chmod(m_paths.installation.c_str(), c.folderMode), 0);
            WriteMarker(Install("casino"), "ran", record, c.programOwner, 0755);
            if (!c.invoker.empty())
                setenv("SUDO_UID", c.invoker.c_str(), 1);
            EXPECT_EQ(1, RunWithSystemStarts({ "updateconf=restart=1,restart_app=casino" }, [] {}));
            unsetenv("SUDO_UID");
            if (c.ran.empty()) {
                // Refused before any start: there is nothing to wait for.
                EXPECT_FALSE(Exists(record));
                EXPECT_EQ(m_notices.size(), 1u);
                for (auto const& notice : m_notices)
                    EXPECT_TRUE(notice.starts_with("The program casino was not started: ")) << notice;
            } else {
                EXPECT_EQ(toolstesting::RecordLines(record), c.ran);
                EXPECT_TRUE(m_notices.empty());
            }
        }
    }

    // A user's updater starts a program with that user's rights only where no
    // other user can have placed it: the program and its folder belong to
    // that user or to root, and nobody else may change the folder. Otherwise
    // "sudo -u B patchrunner", run by A in A's folder, would run A's program
    // as B.
    TEST_F(UpdaterTest, AUsersRunStartsOnlyThatUsersOwnOrRootsProgram)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        toolstesting::OpenToAll(m_scratch.Path());
        m_paths.staging.clear();
        std::string const record = m_scratch / "record";
        uid_t const other = 64123;
        struct Case {
            char const* what;
            uid_t folderOwner;
            mode_t folderMode;
            uid_t programOwner;
            std::string invoker; // SUDO_UID; empty: none
            bool runs;
        };
        Case const cases[] = {
            { "another user's program in that user's folder, invoked by that user", other, 0755, other,
                std::to_string(other), false },
            { "another user's program in the user's folder", user, 0755, other, "", false },
            { "the user's program in another user's folder", other, 0755, user, "", false },
            { "the user's program in a folder open to all", 0, 01777, user, "", false },
            { "the user's program in the user's folder open to the group", user, 0775, user, "", false },
            { "the user's own installation", user, 0755, user, "", true },
            { "root's installation", 0, 0755, 0, "", true },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove(record);
            ASSERT_EQ(chown(m_paths.installation.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : group), 0);
            ASSERT_EQ(chmod(m_paths.installation.c_str(), c.folderMode), 0);
            WriteMarker(Install("casino"), "ran", record, c.programOwner, 0755);
            // 0: started, 1: refused with the reason, 2: anything else.
            int const answer = toolstesting::InUnprivilegedChild([&] {
                if (!c.invoker.empty())
                    setenv("SUDO_UID", c.invoker.c_str(), 1);
                RunWithSystemStarts({ "updateconf=restart=1,restart_app=casino" }, [] {});
                if (m_notices.empty())
                    return 0;
                bool const refused = m_notices.size() == 1
                    && m_notices.front().starts_with("The program casino was not started: another user may have");
                return refused ? 1 : 2;
            });
            EXPECT_EQ(answer, c.runs ? 0 : 1);
            if (c.runs) {
                EXPECT_EQ(
                    toolstesting::RecordLines(record), (std::vector<std::string> { "ran", std::to_string(user) }));
            } else {
                EXPECT_FALSE(Exists(record));
            }
        }
    }

    // What a root run's start lends the program: root's terminal (a program
    // there can push input into root's shell), root's session and standard
    // descriptors, the signals the updater ignored or blocked. The updater runs
    // with a terminal of its own as it would from a root shell, with SIGINT and
    // SIGQUIT ignored and SIGUSR1 blocked.
    TEST_F(UpdaterTest, RootRunStartsTheUsersProgramWithoutRootsTerminalAndWithDefaultSignals)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        toolstesting::OpenToAll(m_scratch.Path());
        std::string const record = m_scratch / "record";
        // Read by the shell's builtins, which start no child: the values are the program's own.
        WriteFile(Install("casino"),
            "#!/bin/sh\n"
            "read -r pid comm state parent group session tty rest < /proc/$$/stat\n"
            "signals=\n"
            "while read -r key value; do case $key in SigBlk:|SigIgn:) signals=\"$signals $key$value\";; esac; "
            "done < /proc/$$/status\n"
            "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | tr '\\n' ' ')\n"
            "{ id -u; echo \"$pid $session $tty\"; echo \"$fds\"; echo \"$signals\"; } > '"
                + record + ".tmp' && mv '" + record + ".tmp' '" + record + "'\n",
            0755);
        int const terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        std::string const terminalName = ptsname(terminal);
        std::string const defaults = " SigBlk:0000000000000000 SigIgn:0000000000000000";
        for (uid_t const owner : { user, uid_t { 0 } }) {
            SCOPED_TRACE(owner);
            std::filesystem::remove(record);
            ASSERT_EQ(chown(m_paths.installation.c_str(), owner, owner == 0 ? 0 : group), 0);
            ASSERT_EQ(chown(Install("casino").c_str(), owner, owner == 0 ? 0 : group), 0);
            setenv("SUDO_UID", std::to_string(user).c_str(), 1);
            UpdaterHooks const hooks = SystemHooks(m_paths.installation);
            pid_t const updater = fork();
            ASSERT_GE(updater, 0);
            if (updater == 0) {
                int const own = setsid() < 0 ? -1 : open(terminalName.c_str(), O_RDWR);
                if (own < 0 || dup2(own, 0) != 0 || dup2(own, 1) != 1 || dup2(own, 2) != 2)
                    _exit(120);
                std::signal(SIGINT, SIG_IGN);
                std::signal(SIGQUIT, SIG_IGN);
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, SIGUSR1);
                sigprocmask(SIG_BLOCK, &blocked, nullptr);
                std::string why;
                bool const started
                    = hooks.start(FolderHandle(m_paths.installation), "casino", StartKind::Program, {}, why);
                // The terminal stays this session's until the program has looked.
                _exit(started && toolstesting::WaitForFile(record) ? 0 : 121);
            }
            int status = 0;
            ASSERT_EQ(waitpid(updater, &status, 0), updater);
            unsetenv("SUDO_UID");
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            // Root's program too runs as the invoking user.
            std::vector<std::string> const lines = toolstesting::RecordLines(record);
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], std::to_string(user));
            EXPECT_EQ(lines[3], defaults);
            // A session of its own (the program leads it), no controlling terminal.
            std::istringstream stat(lines[1]);
            std::string pid;
            std::string session;
            std::string tty;
            stat >> pid >> session >> tty;
            EXPECT_EQ(session, pid);
            EXPECT_EQ(tty, "0");
            EXPECT_EQ(lines[2], "/dev/null /dev/null /dev/null ");
        }
        close(terminal);
    }

    // Root's run in a user's installation, whose log names root's launchers
    // and whose strings give a new product name, leaves root's shortcut
    // folders and the user's log alone; in root's own installation it keeps
    // the shortcuts' names as ever.
    TEST_F(UpdaterTest, RootRunKeepsShortcutsOnlyForItsOwnInstallation)
    {
        uid_t user = 0;
        gid_t group = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        m_paths.shortcutFolders.applications = m_scratch / "applications";
        std::string const folder = m_paths.shortcutFolders.applications + "/Casino";
        std::string const log
            = "Shell Link: " + folder + "/Casino.desktop\nShell Link: " + folder + "/CasinoTools.desktop\n";
        std::filesystem::create_directories(m_paths.installation + "/xrs");
        for (uid_t const owner : { user, uid_t { 0 } }) {
            SCOPED_TRACE(owner);
            std::filesystem::remove_all(m_paths.shortcutFolders.applications);
            std::filesystem::create_directories(folder);
            shortcuts::ShortcutInfo program;
            program.path = "/opt/casino/frontgate";
            ASSERT_TRUE(shortcuts::WriteShortcut(folder + "/Casino.desktop", program));
            ASSERT_TRUE(shortcuts::WriteShortcut(folder + "/CasinoTools.desktop", program));
            WriteFile(Install("INSTALL.LOG"), log);
            WriteFile(Install("xrs/string_customer.xrs"), "[Strings]\r\nDEDU_ZEZODU_ZAZEVEZI = \"Hacked\"\r\n");
            ASSERT_EQ(chown(m_paths.installation.c_str(), owner, owner == 0 ? 0 : group), 0);
            setenv("SUDO_UID", std::to_string(user).c_str(), 1);
            RunUpdater({ "updateconf=sleep=0" });
            unsetenv("SUDO_UID");
            std::string const renamed = m_paths.shortcutFolders.applications + "/Hacked/Hacked.desktop";
            EXPECT_EQ(Exists(folder + "/Casino.desktop"), owner != 0);
            EXPECT_EQ(Exists(folder + "/CasinoTools.desktop"), owner != 0);
            EXPECT_EQ(Exists(renamed), owner == 0);
            if (owner != 0)
                EXPECT_EQ(ReadFile(Install("INSTALL.LOG")), log);
            else
                EXPECT_NE(ReadFile(Install("INSTALL.LOG")).find("Shell Link: " + renamed + "\n"), std::string::npos);
        }
    }

    std::vector<std::string> s_shownBoxes;

    // The system's notice is always a line on standard error, the updater's
    // only log, and with a display a message box as well.
    TEST(SystemNotice, ALineOnStandardErrorAndABoxOnlyWithADisplay)
    {
        std::vector<std::pair<std::string, std::optional<std::string>>> kept;
        for (char const* name : { "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY", "PLATFORM_NONINTERACTIVE" }) {
            char const* value = std::getenv(name);
            kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        platform::SetMessageBoxRecorderForTesting(
            [](std::string const& caption, std::string const& text, platform::MessageBoxIcon) {
                s_shownBoxes.push_back(caption + ": " + text);
            });
        UpdaterHooks const hooks = SystemHooks("/opt/casino");
        for (bool const display : { true, false }) {
            SCOPED_TRACE(display);
            s_shownBoxes.clear();
            setenv(display ? "DISPLAY" : "PLATFORM_NONINTERACTIVE", display ? ":99" : "1", 1);
            testing::internal::CaptureStderr();
            hooks.notice("The program casino was not started: why.");
            EXPECT_EQ(
                testing::internal::GetCapturedStderr(), "patchrunner: The program casino was not started: why.\n");
            EXPECT_EQ(s_shownBoxes,
                display ? std::vector<std::string> { "Update error: The program casino was not started: why." }
                        : std::vector<std::string> {});
        }
        platform::SetMessageBoxRecorderForTesting(nullptr);
        for (auto const& [name, value] : kept) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    TEST(PrintableName, ControlCharactersAndWhatIsNotUtf8AreEscaped)
    {
        struct Case {
            std::string name;
            std::string shown;
        };
        Case const cases[] = {
            { "data.dat", "data.dat" },
            { "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x82\xa1.dat", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x82\xa1.dat" },
            { "a\x1b]0;owned\x07"
              "b",
                "a\\x1b]0;owned\\x07b" },
            { "line\nUpdate error: fake\r", "line\\x0aUpdate error: fake\\x0d" },
            { std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f" },
            { "back\\slash", "back\\x5cslash" },
            // C1 controls (CSI), as UTF-8 and as a lone byte; cut, overlong and surrogate sequences.
            { "\xc2\x9b"
              "2J",
                "\\xc2\\x9b"
                "2J" },
            { "\x9b"
              "2J",
                "\\x9b"
                "2J" },
            { "cut\xe2\x82", "cut\\xe2\\x82" },
            { "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80", "\\xc0\\xaf\\xe0\\x80\\xaf\\xed\\xa0\\x80" },
        };
        for (Case const& c : cases)
            EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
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
            m_notices.clear();
            RunUpdater({ std::string("updateconf=sleep=0,restart_app=") + app });
            EXPECT_TRUE(m_starts.empty()) << app;
            EXPECT_EQ(m_notices,
                std::vector<std::string> { std::string("The program ") + app
                    + " was not started: it is no file name of the installation folder." });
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
        // A folder where the target should be cannot be renamed over. A name
        // chosen to move the cursor and start a line shows as written.
        std::filesystem::create_directories(Install("data.dat/inner"));
        WriteFile(Install("data.dat_"), "new");
        std::filesystem::create_directories(Install("e\x1b[2J\nvil"));
        WriteFile(Install("e\x1b[2J\nvil_"), "new");
        RunUpdater({ "updateconf=sleep=0,silent=1" });
        EXPECT_EQ(m_boxes,
            (std::vector<std::string> { "Update error: Unable to update file data.dat (Is file readonly?)",
                "Update error: Unable to update file e\\x1b[2J\\x0avil (Is file readonly?)" }));
        EXPECT_EQ(ReadFile(Install("data.dat_")), "new");
        EXPECT_TRUE(Exists(Install("data.dat/inner")));
    }

} // namespace
} // namespace patchrunner
