/*
 * Checks that installed launchers follow a change of the product's long name. The fixture builds a
 * small installation: launcher files, an INSTALL.LOG that lists them and a string file that holds
 * the name. A test creates the launchers, then the log and the name, and only then runs Update,
 * after which it compares folders, launchers and log with what the rename should leave. The
 * parsers for the name, the log and the Exec line, and the reading and writing of launchers, are
 * also checked on their own.
 */
#include "tools/shortcuts/shortcutmaintenance.h"

#include "platform/file/desktopentry.h"
#include "tools/patchrunner/textfile.h"
#include "tools/shortcuts/shortcutinfo.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace shortcuts {
namespace {

    using toolstesting::Exists;
    using toolstesting::ReadFile;
    using toolstesting::WriteFile;

    TEST(FindProductLongName, KeyLinesAndComments)
    {
        struct Case {
            char const* text;
            std::optional<std::string> name;
        };
        // The key has to begin a line and be the whole name, and its value has to close on the
        // same line: after the unclosed one the search goes on and finds Second. An empty value is
        // a name that was found, unlike nullopt, which means there was none.
        Case const cases[] = {
            { "[strings]\r\nDEDU_ZEZODU_ZAZEVEZI = \"Royal Casino\"\r\n", "Royal Casino" },
            { "x\nDEDU_ZEZODU_ZAZEVEZI\t=\"Lf Only\"", "Lf Only" },
            // The very first line is never looked at.
            { "DEDU_ZEZODU_ZAZEVEZI = \"First\"\r\n", std::nullopt },
            // Commented out, or the key inside another value.
            { "x\r\n;DEDU_ZEZODU_ZAZEVEZI = \"Old\"\r\nDEDU_ZEZODU_ZAZEVEZI = \"New\"\r\n", "New" },
            { "x\r\nOTHER = \"DEDU_ZEZODU_ZAZEVEZI = \"\"\r\n", std::nullopt },
            { "x\r\nDEDU_ZEZODU_ZAZEVEZI_2 = \"No\"\r\n", std::nullopt },
            { "x\r\nDEDU_ZEZODU_ZAZEVEZI = \"unclosed\r\nDEDU_ZEZODU_ZAZEVEZI = \"Second\"", "Second" },
            { "x\r\nDEDU_ZEZODU_ZAZEVEZI = \"\"\r\n", "" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(FindProductLongName(c.text), c.name) << c.text;
    }

    TEST(ParseInstallLog, PathsEndBehindTheSuffix)
    {
        // What follows the .desktop suffix is cut off, so the second link ends at /b/c.desktop. A
        // link without the suffix runs to the end of its line, here the end of the text, and lines
        // of another kind are passed over.
        std::string const log = "Create folder: /x\nShell Link: /a/Old/Old.desktop\nShell Link: /b/c.desktop trailing\n"
                                "Shell Link: /no/suffix";
        EXPECT_EQ(
            ParseInstallLog(log), (std::vector<std::string> { "/a/Old/Old.desktop", "/b/c.desktop", "/no/suffix" }));
    }

    TEST(ShortcutInfo, RoundTripIsExact)
    {
        ScratchFolder scratch;
        ShortcutInfo info;
        info.path = "/opt/my casino/frontgate";
        // The arguments are held in the form of the Exec line, with their quotes, the doubled
        // percent sign and the field code, and have to come back exactly so.
        info.arguments = "-x \"two words\" 100%% %U";
        info.description = "Play at the $ table";
        info.hotKey = 0x0641;
        info.iconLocation = "/opt/my casino/casino.png";
        info.iconIndex = 3;
        info.showCommand = 7;
        info.workingDirectory = "/opt/my casino";
        ASSERT_TRUE(WriteShortcut(scratch / "Royal.desktop", info));
        ShortcutInfo back;
        ASSERT_TRUE(ReadShortcut(scratch / "Royal.desktop", back));
        EXPECT_EQ(back, info);
        // ShortcutInfo has no field set for the name here; the launcher takes it from its file
        // name, so Royal.desktop is shown as Royal.
        EXPECT_NE(ReadFile(scratch / "Royal.desktop").find("\nName=Royal\n"), std::string::npos);
    }

    // An installation with the shortcuts its installation recorded.
    class ShortcutMaintenanceTest : public ::testing::Test {
    protected:
        ShortcutMaintenanceTest()
        {
            m_folders.applications = m_scratch / "applications";
            m_folders.desktop = m_scratch / "Desktop";
            // Log and LongName write below this folder and do not create it. The applications
            // folder is left out on purpose of the fixture: Shortcut creates the parents it needs.
            std::filesystem::create_directories(m_install + "/xrs");
            std::filesystem::create_directories(m_folders.desktop);
        }

        std::string Shortcut(std::string const& path, std::string const& program = "/opt/casino/frontgate")
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ShortcutInfo info;
            info.path = program;
            info.description = "The casino";
            // A mark that the tests look for after a rename, to see that the launcher found under
            // the new name is the old one with its values.
            info.hotKey = 42;
            EXPECT_TRUE(WriteShortcut(path, info));
            return path;
        }

        void Log(std::vector<std::string> const& paths)
        {
            std::string text = "Installed.\n";
            for (auto const& path : paths)
                text += "Shell Link: " + path + "\n";
            // The file is written anew, so only the paths of the latest call are listed. Tests
            // that loop over cases rely on this.
            WriteFile(m_install + "/INSTALL.LOG", text);
        }

        void LongName(std::string const& name, bool scrambled = false)
        {
            // The section line has to come first, because a key on the very first line is not
            // looked at.
            std::string text = "[Strings]\r\nDEDU_ZEZODU_ZAZEVEZI = \"" + name + "\"\r\n";
            // In the scrambled form each byte is combined with 0xA5 by exclusive or, and the
            // marker, treated the same way, is put behind the text. The opening bracket 0x5B
            // becomes 0xFE, and the same operation turns it back.
            if (scrambled) {
                for (char& c : text)
                    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
                for (char const c : std::string("XICRYPTEDFILE"))
                    text += static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
            }
            WriteFile(m_install + "/xrs/string_customer.xrs", text);
        }

        // Each call works with a new object, so a test can change the log or the name and run it
        // again.
        bool Update() { return ShortcutMaintenance(m_install, m_folders).UpdateShortcuts(); }

        ScratchFolder m_scratch;
        std::string const m_install = m_scratch / "install";
        ShortcutFolders m_folders;
    };

    TEST_F(ShortcutMaintenanceTest, NewLongNameRenamesFoldersFilesAndLaunchers)
    {
        // This launcher is named like its folder, which is how the old product name is recognised.
        // Help.desktop has a name of its own and only moves along with the folder.
        std::string const menu = Shortcut(m_folders.applications + "/Old Casino/Old Casino.desktop");
        std::string const help = Shortcut(m_folders.applications + "/Old Casino/Help.desktop", "/opt/casino/help");
        std::string const desktop = Shortcut(m_folders.desktop + "/Old Casino.desktop");
        // Listed twice: handled once.
        Log({ desktop, menu, help, menu });
        LongName("Royal Casino", true);

        EXPECT_TRUE(Update());

        std::string const newMenu = m_folders.applications + "/Royal Casino/Royal Casino.desktop";
        std::string const newHelp = m_folders.applications + "/Royal Casino/Help.desktop";
        std::string const newDesktop = m_folders.desktop + "/Royal Casino.desktop";
        EXPECT_FALSE(Exists(m_folders.applications + "/Old Casino"));
        EXPECT_FALSE(Exists(desktop));
        for (auto const& path : { newMenu, newHelp, newDesktop }) {
            ShortcutInfo info;
            ASSERT_TRUE(ReadShortcut(path, info)) << path;
            // The mark from Shortcut shows that each launcher was carried over with its values.
            EXPECT_EQ(info.hotKey, 42) << path;
        }
        // The displayed name has to change with the file's name, or the menu would go on showing
        // the old one.
        EXPECT_NE(ReadFile(newMenu).find("\nName=Royal Casino\n"), std::string::npos);
        ShortcutInfo help2;
        ASSERT_TRUE(ReadShortcut(newHelp, help2));
        EXPECT_EQ(help2.path, "/opt/casino/help");
        std::string const log = ReadFile(m_install + "/INSTALL.LOG");
        // The log must list the new paths in their old order, so that the next update finds the
        // launchers. The menu entry's second mention is gone.
        EXPECT_NE(
            log.find("Shell Link: " + newDesktop + "\nShell Link: " + newMenu + "\nShell Link: " + newHelp + "\n"),
            std::string::npos);
        // The first and the last place where the path is found are the same, so it is listed once.
        EXPECT_EQ(log.find("Shell Link: " + newMenu), log.rfind("Shell Link: " + newMenu));
    }

    TEST_F(ShortcutMaintenanceTest, ExecLinesAndUnknownKeysSurviveTheRename)
    {
        struct Case {
            char const* exec;
            char const* program;
        };
        // Parsing undoes the escapes in the program's path but leaves the arguments as written:
        // /opt/100%%/frontgate becomes /opt/100%/frontgate, while an escaped dollar sign in an
        // argument stays escaped.
        Case const cases[] = {
            { "\"/opt/x/frontgate\" --file %U \"a\\\"b\"", "/opt/x/frontgate" },
            { "\"/opt/x/frontgate\" \"\" --empty-before", "/opt/x/frontgate" },
            { "\"/opt/my casino/front\\\"gate\\\\\" -x \"two words\" 100%%", "/opt/my casino/front\"gate\\" },
            { "\"/opt/100%%/frontgate\" %f %F %u %i %c %k \"\\$HOME \\`x\\`\"", "/opt/100%/frontgate" },
            { "\"/opt/x/frontgate\"", "/opt/x/frontgate" },
        };
        int row = 0;
        for (auto const& c : cases) {
            std::string program;
            std::string arguments;
            ASSERT_TRUE(ParseExec(c.exec, program, arguments)) << c.exec;
            EXPECT_EQ(program, c.program) << c.exec;
            // Formatting must bring back the same characters, including an empty pair of quotes
            // and a percent sign that parsing had halved.
            EXPECT_EQ(FormatExec(program, arguments), c.exec);

            // A launcher with keys of its own, as a desktop or another tool wrote it.
            std::string const old = "Old" + std::to_string(row);
            // Every row gets names of its own, Old0 to New0, then Old1 to New1, so a folder left
            // by an earlier row is never in the way.
            std::string const name = "New" + std::to_string(row++);
            std::string const path = m_folders.applications + "/" + old + "/" + old + ".desktop";
            std::filesystem::create_directories(m_folders.applications + "/" + old);
            platform::DesktopEntry entry;
            entry.Create(old);
            entry.SetValue("Exec", c.exec);
            entry.SetValue("Terminal", "false");
            entry.SetValue("Categories", "Game;CardGame;");
            // The translated name contains the old name too and must still stay, as only the plain
            // Name key is replaced.
            entry.SetValue("Name[de]", old + " Spiele");
            ASSERT_TRUE(entry.Save(path));
            // The comment at the top and the second group with an Exec line of its own are there
            // to show that the rename keeps the text around the one line it changes.
            std::string const text
                = "# made by hand\n" + ReadFile(path) + "\n[Desktop Action Play]\nExec=/opt/x/play\n";
            WriteFile(path, text);
            chmod(path.c_str(), 0755);
            Log({ path });
            LongName(name);

            EXPECT_TRUE(Update());

            std::string const renamed = m_folders.applications + "/" + name + "/" + name + ".desktop";
            std::string expected = text;
            // The part replaced is the old name plus seven characters, six for the line break and
            // Name= and one for the line break behind it: eleven for Old0. The leading line break
            // makes the match begin at the start of a line.
            expected.replace(expected.find("\nName=" + old + "\n"), old.size() + 7, "\nName=" + name + "\n");
            EXPECT_EQ(ReadFile(renamed), expected) << c.exec;
            struct stat info { };
            ASSERT_EQ(stat(renamed.c_str(), &info), 0);
            // The mask removes the file type, so only the permission bits are compared. A launcher
            // written anew must not lose its execute bits.
            EXPECT_EQ(info.st_mode & 07777, 0755u) << c.exec;
        }

        // Quotes that do not close are no Exec line.
        std::string program;
        std::string arguments;
        for (char const* exec : { "\"/opt/x", "\"/opt/x\" \"open", "\"/opt/x\"y", "  " })
            EXPECT_FALSE(ParseExec(exec, program, arguments)) << exec;
    }

    TEST_F(ShortcutMaintenanceTest, NothingChangesWithoutBothNames)
    {
        struct Case {
            char const* what;
            std::string shortcut;
            std::string longName;
        };
        // Each row fails one condition for a rename: a name that differs, a launcher named like
        // its folder, a place below the shortcut folders, and a new name that is a plain file
        // name.
        Case const cases[] = {
            { "same name", m_folders.applications + "/Casino/Casino.desktop", "Casino" },
            { "no shortcut named like its folder", m_folders.applications + "/Casino/Play.desktop", "Royal" },
            { "outside the shortcut folders", m_scratch / "elsewhere/Casino/Casino.desktop", "Royal" },
            { "a name that is a path", m_folders.applications + "/Casino/Casino.desktop", "../../x" },
        };
        for (auto const& c : cases) {
            Shortcut(c.shortcut);
            Log({ c.shortcut });
            LongName(c.longName);
            // Both files are read after the setup and before the update, so the comparison covers
            // exactly what Update does.
            std::string const log = ReadFile(m_install + "/INSTALL.LOG");
            std::string const launcher = ReadFile(c.shortcut);
            // The result is not looked at; what counts is that the files keep their content.
            Update();
            EXPECT_EQ(ReadFile(m_install + "/INSTALL.LOG"), log) << c.what;
            EXPECT_EQ(ReadFile(c.shortcut), launcher) << c.what;
        }
    }

    TEST_F(ShortcutMaintenanceTest, NameEarlierInThePathIsWhereTheFileRenameLands)
    {
        // The first "Casino" below the applications folder is the parent's: the
        // file's rename aims there, fails, and the launcher stays as it was.
        std::string const shortcut = Shortcut(m_folders.applications + "/CasinoGames/Casino/Casino.desktop");
        Log({ shortcut });
        LongName("Royal");
        Update();
        // The folder goes first, so the launcher now lies in CasinoGames/Royal. The file's new
        // path is then formed by replacing the first Casino, which gives
        // RoyalGames/Royal/Casino.desktop, in a folder that does not exist.
        EXPECT_TRUE(Exists(m_folders.applications + "/CasinoGames/Royal/Casino.desktop"));
        EXPECT_FALSE(Exists(m_folders.applications + "/RoyalGames"));
        EXPECT_NE(ReadFile(m_install + "/INSTALL.LOG").find("RoyalGames/Royal/Casino.desktop"), std::string::npos);
    }

    TEST_F(ShortcutMaintenanceTest, LinksOutOfTheShortcutFoldersAreNotFollowed)
    {
        std::string const outside = Shortcut(m_scratch / "outside/Casino/Casino.desktop");
        // The launcher was created elsewhere, so nothing has made this folder yet, and the link
        // needs it.
        std::filesystem::create_directories(m_folders.applications);
        // By its text the logged path lies below the applications folder; only resolving the link
        // shows that it leads out of it.
        symlink((m_scratch / "outside").c_str(), (m_folders.applications + "/linked").c_str());
        Log({ m_folders.applications + "/linked/Casino/Casino.desktop" });
        LongName("Royal");
        Update();
        // Still finding the launcher under its old path shows that neither its folder nor the file
        // was renamed through the link.
        EXPECT_TRUE(Exists(outside));
    }

} // namespace
} // namespace shortcuts
