#include "tools/patchrunner/updater.h"

#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
            hooks.start = [this](std::string const& program, std::vector<std::string> const& words) {
                m_starts.push_back({ program, words });
                return true;
            };
            return Updater(std::move(arguments), m_paths, hooks).Run();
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
        EXPECT_EQ(toolstesting::InUnprivilegedChild(
                      [&] { return SystemHooks(m_paths.installation).start(Install("casino"), arguments) ? 1 : 0; }),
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
