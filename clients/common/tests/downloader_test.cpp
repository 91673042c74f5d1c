#include "downloaderfixture.h"

#include "common/clientupdate/fvmodulehandler.h"
#include "groundwork/kcbl/kcbl.h"

namespace fs = std::filesystem;
using namespace downloadertest;

namespace {

std::vector<FileSpec> GameFiles()
{
    return { { "game1.dll", std::string(40000, 'g') + "one", "kpk" }, { "data/table.xrs", "table 1", "zpk" },
        { "readme.txt", "read me", "rpk" } };
}

bool LocalListHas(char const* module, char const* file, uint32_t crc)
{
    CKCBL document;
    CFVModuleHandler local;
    if (!document.Load("filemap.lst") || !local.ReadModuleList(document, 1, 1))
        return false;
    return local.FindModule(module) && local.FindFile(file) && local.GetCurrNormalFile()->GetNormCRC() == crc;
}

} // namespace

TEST_F(DownloaderTest, InstallsAModuleFromTheSignedListPastADeadSiteThenFindsNothingToDo)
{
    Catalogue({ { "Game1", 0 }, { "Game2", 0 } });
    Publish({ { "Game1", GameFiles() }, { "Game2", { { "other.dll", "other" } } } });
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader, 30)) << m_site->AccessLog();

    std::vector<std::string> const milestones = Milestones();
    std::vector<std::string> expected = { "Downloader.ValidatingStart", "Downloader.ValidatingStarted",
        "Downloader.ValidatingEnd", "Downloader.ValidatingCompleted 1", "Downloader.StatusChanged Game1",
        "Downloader.StatusChanged Game1", "Downloader.DownloadStarted",
        "Downloader.DownloadProgress", "Downloader.ValidatingStart", "Downloader.ValidatingStarted",
        "Downloader.ValidatingEnd", "Downloader.StatusChanged Game1", "Downloader.DownloadFinished",
        "Downloader.ValidatingEnded 0" };
    EXPECT_EQ(milestones, expected);
    EXPECT_EQ(Installed("game1.dll"), std::string(40000, 'g') + "one");
    EXPECT_EQ(Installed("data/table.xrs"), "table 1");
    EXPECT_EQ(Installed("readme.txt"), "read me");
    EXPECT_EQ(Installed("other.dll"), "<none>");
    EXPECT_EQ(Status("Game1"), GAME_INSTALLED);
    EXPECT_EQ(Status("Game2"), GAME_UNINSTALLED);
    EXPECT_TRUE(LocalListHas("Game1", "game1.dll", Crc(std::string(40000, 'g') + "one")));
    ASSERT_NE(downloader.GetModuleInfo("Game1"), nullptr);
    EXPECT_EQ(downloader.GetModuleInfo("Game1")->GetStatus(), common::Downloader::ModuleInfo::Installed);
    EXPECT_EQ(m_site->Requests("GET /modules/Game1.kpk"), 1u) << m_site->AccessLog();
    EXPECT_FALSE(fs::exists(WritePath("download/modules/Game1.kpk")));

    // Everything is current: no download, and the run says so.
    ForgetRun();
    std::string const log = m_site->AccessLog();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_EQ(m_site->AccessLog(), log);
    EXPECT_FALSE(m_messages.Has("Downloader.DownloadStarted"));
    EXPECT_TRUE(m_messages.Has("Downloader.ValidatingCompleted 2"));
    EXPECT_TRUE(m_messages.Has("Downloader.ValidatingEnded 0"));
}
