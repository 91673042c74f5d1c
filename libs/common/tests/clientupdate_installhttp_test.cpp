/*
 * Runs the updater against a real web server on the loopback address. The fixture serves the
 * published folder and puts DownloadOverHttp in place of the recorder's download hook, so the
 * list's sites and items go through CDownloadManager. The first test drives everything through
 * RunUpdate; the second calls the steps by hand: check the signed list, fetch a package, install
 * it. Digests must be set before Publish, and the list must be checked before a package is
 * installed from it.
 */
#include "updaterunfixture.h"

#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/modulelistentries.h"
#include "common/clientupdate/modulepackage.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/archive/archive.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/loopbackport.h"
#include "groundwork/testing/nginxfolder.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "wirelink/http/downloadmanager.h"
#include "wirelink/socket/socketticker.h"


namespace fs = std::filesystem;

namespace {

// The tests' Download: every item from the list's sites in order, through
// the download client, written where the file layer writes.
int32_t DownloadOverHttp(CLList& items, CLList& sites, int32_t&)
{
    // The manager lives for one call, so no sites or queued files carry over from an earlier
    // download. Sites are added in list order, which puts the dead one first.
    DownloadManager::CDownloadManager manager;
    for (CNode* node = sites.GetHeadNode(); node; node = node->next) {
        auto const* site = static_cast<SFtpSite const*>(node->item);
        manager.AddSite(
            site->site, site->loginName, site->password, site->subDir, site->connectTimeout, site->dataTimeout);
    }
    size_t expected = 0;
    for (CNode* node = items.GetHeadNode(); node; node = node->next) {
        auto const* item = static_cast<SFVersionDownloadItem const*>(node->item);
        std::string local;
        // A name that cannot be turned into a write path fails the whole call before any transfer
        // is driven, so no partial set is reported as success.
        if (!xWritePath(item->GetDestinationPackedFileName(), local))
            return 0;
        manager.AddFile(local, item->GetRemotePackedFileName(), 0, item->packedFileSize);
        ++expected;
    }
    uint32_t const start = platform::MonotonicMilliseconds();
    size_t done = 0;
    // The 30 seconds cover the whole download, not one file. Running out leaves IsDone false,
    // which the return value turns into 0.
    while (!manager.IsDone() && platform::MonotonicMilliseconds() - start < 30000) {
        if (!manager.Update())
            return 0;
        // One Update may finish several files, so the notes are drained until none is left. This
        // happens before the loop tests IsDone again, so files finished in the last round are
        // still counted.
        while (manager.IsDownloadedNote()) {
            uint32_t time = 0;
            int32_t flag = 0;
            uint32_t end = 0;
            std::string local;
            std::string remote;
            manager.GetDownloadedNote(time, flag, end, local, remote);
            manager.RemoveFinishedFile(local);
            ++done;
        }
        SocketTicker(2);
    }
    // IsDone alone is not enough: the number of finished files must also equal the number queued,
    // or a file that was given up would pass as downloaded.
    return manager.IsDone() && done == expected ? 1 : 0;
}

class InstallHttpTest : public UpdateRunTest {
protected:
    void SetUp() override
    {
        UpdateRunTest::SetUp();
        m_server = std::make_unique<NginxFolder>(At("served"));
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine where
        // the server cannot start reports a skip with its reason, not a failure.
        if (!m_server->Ready())
            GTEST_SKIP() << m_server->Why();
        // Set after the base set-up, so nothing done there can replace it. The hook does not count
        // its calls; m_recorder.downloads is still expected to be 1 below, so the counting happens
        // around it.
        m_recorder.download
            = [](CLList& items, CLList& sites, int32_t& abort) { return DownloadOverHttp(items, sites, abort); };
    }
    // The first site is a dead loopback port, the second the file server.
    std::string Sites() const
    {
        // The fields after the address are login, password, sub-folder, connect time-out and data
        // time-out. The dead site comes first on purpose: a download that succeeds must have moved
        // on to the second one.
        return "{ = FileFtps\n ftp = http://127.0.0.1:" + std::to_string(UnusedLoopbackPort())
            + ", \"\", \"\", /, 1000, 2000\n ftp = http://127.0.0.1:" + std::to_string(m_server->Port())
            + ", \"\", \"\", /, 2000, 5000\n}\n";
    }

    HostGlobals m_host;
    std::unique_ptr<NginxFolder> m_server;
};

} // namespace

TEST_F(InstallHttpTest, FreshInstallOverHttpPastADeadMirrorThenNothingIsFetchedAgain)
{
    // Game names shared/lib.so without carrying it; the bytes are in Shared. Only Game is
    // requested below, so an installed lib.so shows that the reference was followed into the other
    // module.
    std::vector<ModuleSpec> const modules = {
        { "Game", true, false,
            { { "bin/game.dll", std::string(50000, 'g') + "!", "kpk" }, { "data/table.xrs", "table", "zpk" },
                { "readme.txt", "read me", "rpk" } },
            { "shared/lib.so" } },
        { "Shared", false, true, { { "shared/lib.so", std::string(9000, 'l'), "kpk" } } },
    };
    Publish(modules, Sites());
    // On failure the server's log is printed, which shows whether requests arrived at all.
    ASSERT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1) << m_server->AccessLog();
    EXPECT_EQ(Installed("bin/game.dll"), std::string(50000, 'g') + "!");
    EXPECT_EQ(Installed("data/table.xrs"), "table");
    EXPECT_EQ(Installed("readme.txt"), "read me");
    EXPECT_EQ(Installed("shared/lib.so"), std::string(9000, 'l'));
    EXPECT_EQ(Status("Game"), GAME_INSTALLED);
    CFVModuleHandler local;
    CKCBL document;
    ASSERT_EQ(document.Load("filemap.lst"), 1);
    ASSERT_EQ(local.ReadModuleList(document, 1, 1), 1);
    // Three files of Game and one of Shared: the saved list has to cover the shared file too.
    EXPECT_EQ(local.GetNumNormalFiles(), 4);
    std::string const log = m_server->AccessLog();
    EXPECT_NE(log.find("GET /bin/game.dll.kpk"), std::string::npos) << log;

    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    // The whole log is compared, so any new request to the server would show, even one that
    // fetched nothing. The download count staying at 1 shows that the hook was not called again
    // either.
    EXPECT_EQ(m_server->AccessLog(), log);
    EXPECT_EQ(m_recorder.downloads, 1);
}

TEST_F(InstallHttpTest, AModulePackageIsCheckedBeforeItsEntriesAreInstalled)
{
    Put(At("pack/a.dll"), "package file a");
    Put(At("pack/sub/b.txt"), "package file b");
    fs::create_directories(At("served/modules"));
    CArchive archive;
    ASSERT_EQ(archive.OpenNew(At("served/modules/Pack.kpk").c_str()), 1);
    // The second argument is the name stored in the archive. It serves both as the install path
    // and as the name under which the list holds the digest, so it must match the digest lines
    // below.
    ASSERT_EQ(archive.AddFile(At("pack/a.dll").c_str(), "pack/a.dll", 1, 0), 1);
    ASSERT_EQ(archive.AddFile(At("pack/sub/b.txt").c_str(), "pack/sub/b.txt", 1, 0), 1);
    // The archive is closed before its bytes are read back, since the package digest has to cover
    // the finished file.
    archive.Close();
    std::string const package = Get(At("served/modules/Pack.kpk"));
    // There is one digest for each entry and one for the package itself. The install below depends
    // on both kinds: the first refusal comes from the package digest, the second from an entry
    // digest.
    m_extraDigests = " SHA256 = pack/a.dll, " + ListSigner::Sha256Hex("package file a") + "\n SHA256 = pack/sub/b.txt, "
        + ListSigner::Sha256Hex("package file b") + "\n SHA256 = modules/Pack.kpk, " + ListSigner::Sha256Hex(package)
        + "\n";
    Publish({ { "Game", false, false, { { "game.dll", "g" } } } }, Sites());
    CServerListCheck check;
    CKCBL document;
    CFVModuleHandler list;
    // Fills three things at once: the parsed document, the module list whose sites are used for
    // the download, and check itself, which InstallModulePackage consults for digests.
    ASSERT_TRUE(check.CheckFile("srvmap.lst", document, list));

    // Fetched over HTTP like any packed file.
    SFVersionDownloadItem item;
    // Normal and packed name are the same because a package is stored as it is served; its entries
    // are unpacked only by InstallModulePackage.
    item.SetNormalFileName("modules/Pack.kpk");
    item.SetPackedFileName("modules/Pack.kpk");
    CLList items;
    items.InsertLast(&item);
    int32_t abort = 0;
    ASSERT_EQ(DownloadOverHttp(items, list.FtpSites(), abort), 1);
    items.KillAll();
    std::string fetched;
    ASSERT_TRUE(xWritePath("download/modules/Pack.kpk", fetched));
    // The first argument says where the bytes are, the second which name in the list they must
    // match. That is how changed.kpk can be tested below under the listed name.
    EXPECT_EQ(InstallModulePackage(fetched.c_str(), "modules/Pack.kpk", check), 1);
    EXPECT_EQ(Installed("pack/a.dll"), "package file a");
    EXPECT_EQ(Installed("pack/sub/b.txt"), "package file b");

    // A changed package is refused before it is opened; an entry the list
    // does not know stops the install with nothing changed.
    std::string changed = package;
    // Flipping the lowest bit of the last byte keeps the size the same, so only a check of the
    // content can notice the change.
    changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 1);
    Put(At("changed.kpk"), changed);
    EXPECT_EQ(InstallModulePackage(At("changed.kpk").c_str(), "modules/Pack.kpk", check), 0);
    // The list still holds the digest of "package file a" for this entry. The second package gets
    // a correct digest of its own, so it passes the package check and has to fail on the entry.
    Put(At("pack/a.dll"), "package file a, version 2");
    CArchive second;
    ASSERT_EQ(second.OpenNew(At("second.kpk").c_str()), 1);
    ASSERT_EQ(second.AddFile(At("pack/a.dll").c_str(), "pack/a.dll", 1, 0), 1);
    second.Close();
    m_extraDigests += " SHA256 = modules/Second.kpk, " + ListSigner::Sha256Hex(Get(At("second.kpk"))) + "\n";
    Publish({ { "Game", false, false, { { "game.dll", "g" } } } }, Sites());
    // The list is published and checked again because the digest of Second.kpk was added after the
    // first check.
    ASSERT_TRUE(check.CheckFile("srvmap.lst", document, list));
    EXPECT_EQ(InstallModulePackage(At("second.kpk").c_str(), "modules/Second.kpk", check), 0);
    EXPECT_EQ(Installed("pack/a.dll"), "package file a");
}
