/*
 * Runs the start-menu lookup and the shortcut function against real files in a scratch folder. The
 * fixture points XDG_DATA_HOME at that folder before each test and puts the old value back
 * afterwards, so the user's own menu stays out of play. The tests call xCreteOrUpdate_ShortCut in
 * its check, update and create modes and read the .desktop file back through
 * platform::DesktopEntry, so the return code and the file on disk are compared with each other.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/process/shortcut.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/desktopentry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

class Shortcut : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into m_saved before setenv runs, because changing the variable may
        // invalidate the pointer getenv returned.
        char const* saved = std::getenv("XDG_DATA_HOME");
        // An unset variable and an empty one both leave m_saved empty; this flag lets TearDown
        // tell them apart.
        m_hadSaved = saved != nullptr;
        m_saved = saved ? saved : "";
        // This has to come before the lookup below, which derives the menu folder from the
        // variable.
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
        char menu[260] {};
        ASSERT_EQ(xGetStartMenuForUser(menu), 1);
        m_menu = menu;
    }
    void TearDown() override
    {
        if (m_hadSaved)
            setenv("XDG_DATA_HOME", m_saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    ScratchFolder m_data;
    std::string m_menu;
    std::string m_saved;
    bool m_hadSaved { false };
};

TEST_F(Shortcut, StartMenuIsTheXdgApplicationsFolder)
{
    EXPECT_EQ(m_menu, m_data.Path() + "/applications");
    char all[260] {};
    ASSERT_EQ(xGetStartMenuForAllUsers(all), 1);
    // "/applications" has 13 characters, so this compares just the tail; the part before it
    // depends on the machine.
    EXPECT_EQ(std::string(all).substr(std::string(all).size() - 13), "/applications");
    std::string deep = m_data.Path();
    // Each round adds 11 characters and the loop stops above 300, so the path cannot fit the
    // 260-character buffer.
    while (deep.size() <= 300)
        deep.append(1, '/').append(10, 'x');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    ox::log::CaptureSink sink;
    EXPECT_EQ(xGetStartMenuForUser(all), 0);
    EXPECT_TRUE(sink.Contains("xGetStartMenuForUser: Folder too long"));
}

TEST_F(Shortcut, ModesCheckUpdateAndCreate)
{
    // The caller passes a Windows-style name; the file to expect has slashes for the backslashes
    // and .desktop for .lnk.
    std::string const link = m_menu + "\\Casino\\Play Casino.lnk";
    std::string const file = m_menu + "/Casino/Play Casino.desktop";
    // Space, dollar sign, quotes and percent sign all have a special meaning in an Exec line, so
    // they must survive escaping on save and unescaping on load.
    std::string const folder = "/opt/casino $HOME \"q\" 100%";

    // Missing: check and update fail with the load line, create makes it.
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), folder.c_str(), "casino", eShortCutCheck), eShortReturnFailed);
        EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), folder.c_str(), "casino", eShortCutUpdate), eShortReturnFailed);
        EXPECT_TRUE(sink.Contains("Can't do Load in class IPersistFile On Shortcut " + link + " Error("));
    }
    EXPECT_EQ(
        xCreteOrUpdate_ShortCut(link.c_str(), folder.c_str(), "casino", eShortCutCreateOrUpdate), eShortReturnDone);

    platform::DesktopEntry entry;
    ASSERT_TRUE(entry.Load(file));
    EXPECT_EQ(entry.ExecProgram(), folder + "/casino");
    EXPECT_EQ(entry.Value("Path"), folder);
    EXPECT_EQ(entry.Value("Name"), "Play Casino");
    EXPECT_EQ(entry.Value("Type"), "Application");
    struct stat info { };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The created subfolder must not be writable for other users, whatever the remaining bits are.
    ASSERT_EQ(stat((m_menu + "/Casino").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0002, 0u);

    // Present and starting the program.
    EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), folder.c_str(), "casino", eShortCutCheck), eShortReturnFound);
    EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), folder.c_str(), "casino", eShortCutUpdate), eShortReturnDone);

    // Present but starting another program: check only tells, update rewrites.
    EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), "/srv/new", "lobby", eShortCutCheck), eShortReturnDone);
    ASSERT_TRUE(entry.Load(file));
    EXPECT_EQ(entry.ExecProgram(), folder + "/casino");
    EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), "/srv/new", "lobby", eShortCutUpdate), eShortReturnDone);
    ASSERT_TRUE(entry.Load(file));
    EXPECT_EQ(entry.ExecProgram(), "/srv/new/lobby");
    EXPECT_EQ(entry.Value("Path"), "/srv/new");
    EXPECT_EQ(entry.Value("Name"), "Play Casino");
    EXPECT_EQ(xCreteOrUpdate_ShortCut(link.c_str(), "/srv/new", "lobby", eShortCutCheck), eShortReturnFound);
}

TEST_F(Shortcut, LauncherWithoutTargetCountsAsDone)
{
    platform::DesktopEntry entry;
    // The entry gets a name but no program, so there is nothing to compare with "casino".
    entry.Create("Empty");
    ASSERT_TRUE(entry.Save(m_menu + "/empty.desktop"));
    EXPECT_EQ(
        xCreteOrUpdate_ShortCut((m_menu + "/empty.desktop").c_str(), "/x", "casino", eShortCutCheck), eShortReturnDone);
    EXPECT_EQ(xCreteOrUpdate_ShortCut(nullptr, "/x", "casino", eShortCutCreateOrUpdate), eShortReturnFailed);
}

} // namespace
