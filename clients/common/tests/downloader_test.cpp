/*
 * Runs the module downloader from start to finish against a local web server and checks what it
 * reports, installs and requests. A test stores module statuses and publishes a signed list,
 * starts the downloader, requests a run and ticks until a closing message arrives. It then
 * compares the recorded messages, the installed files, the stored statuses and the server's access
 * log. Tests with a second run call ForgetRun first, because RunToEnd would otherwise stop at the
 * previous run's closing message. The access log is not cleared between runs, so request counts
 * cover the whole test.
 */
#include "downloaderfixture.h"

#include "common/clientupdate/fvmodulehandler.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"

namespace fs = std::filesystem;
using namespace downloadertest;

namespace {

// One file for each of three packings, one of them in a subfolder. The long run of equal bytes
// gives the packer something to compress.
std::vector<FileSpec> GameFiles()
{
    return { { "game1.dll", std::string(40000, 'g') + "one", "kpk" }, { "data/table.xrs", "table 1", "zpk" },
        { "readme.txt", "read me", "rpk" } };
}

// Reads the list the downloader keeps of what is installed, not the signed server list. The order
// of the lookups matters: FindModule and FindFile select the entry that GetCurrNormalFile then
// returns. A missing list, module or file gives false, the same as a different CRC.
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
    // Game2 is offered but not requested, so its missing file and unchanged status below show that
    // a run touches only the modules it was given.
    Publish({ { "Game1", GameFiles() }, { "Game2", { { "other.dll", "other" } } } });
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    // The list was there: validation runs, and a second run is refused meanwhile.
    EXPECT_TRUE(downloader.IsValidatingFiles());
    EXPECT_FALSE(downloader.InstallAndUpdateAllModules(false));
    // Passes longer than the progress period: every pass that finds the
    // installer downloading or unpacking reports progress.
    ASSERT_TRUE(RunToEnd(downloader, 110)) << m_site->AccessLog();

    std::vector<std::string> const milestones = Milestones();
    // Validation appears twice, before the download and again after it. Milestones folds
    // neighbouring progress reports into one entry without arguments, so this sequence does not
    // depend on how many passes the transfer took.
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
    // The dead site comes first in the list but cannot write to this log, so the count covers the
    // working site alone.
    EXPECT_EQ(m_site->Requests("GET /modules/Game1.kpk"), 1u) << m_site->AccessLog();
    // The package is removed from the download folder once its files are installed.
    EXPECT_FALSE(fs::exists(WritePath("download/modules/Game1.kpk")));

    // Everything is current: no download, and the run says so.
    ForgetRun();
    // Comparing the whole log afterwards rules out a request of any kind, not just one for the
    // package.
    std::string const log = m_site->AccessLog();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_EQ(m_site->AccessLog(), log);
    EXPECT_FALSE(m_messages.Has("Downloader.DownloadStarted"));
    // The argument was 1 in the first run, where files had to be fetched, and is 2 when nothing is
    // needed.
    EXPECT_TRUE(m_messages.Has("Downloader.ValidatingCompleted 2"));
    EXPECT_TRUE(m_messages.Has("Downloader.ValidatingEnded 0"));
}

TEST_F(DownloaderTest, AModuleTheListPacksFileByFileIsInstalledThroughItsFiles)
{
    // No whole package: the run once queued the missing package, fetched
    // nothing and reported the module installed.
    Catalogue({ { "Game1", 0 } });
    Publish({ { .name = "Game1", .files = GameFiles(), .filesOnly = true } });
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader)) << m_site->AccessLog();
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadFinished"));
    EXPECT_EQ(Installed("game1.dll"), std::string(40000, 'g') + "one");
    EXPECT_EQ(Installed("data/table.xrs"), "table 1");
    EXPECT_EQ(Installed("readme.txt"), "read me");
    EXPECT_EQ(Status("Game1"), GAME_INSTALLED);
    EXPECT_EQ(downloader.GetModuleInfo("Game1")->GetStatus(), common::Downloader::ModuleInfo::Installed);
    EXPECT_EQ(m_site->Requests("GET /game1.dll.kpk"), 1u) << m_site->AccessLog();
    EXPECT_EQ(m_site->Requests("GET /data/table.xrs.zpk"), 1u);
    EXPECT_EQ(m_site->Requests("GET /readme.txt.rpk"), 1u);
    // The pattern is a prefix, so a request for any package under modules/ would count.
    EXPECT_EQ(m_site->Requests("GET /modules/"), 0u);
}

namespace {

// Bytes that do not compress, so that a package is as large as its files.
std::string Noise(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // The arithmetic wraps at 32 bits, and the top byte is used because the low bits of such a
        // generator repeat after short periods. A given seed always yields the same bytes: seed 7
        // becomes 3429651764, whose top byte is 204.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

} // namespace

TEST_F(DownloaderTest, UpdatesOnlyTheChangedFilesOneOfThemByDeltaPatch)
{
    // Both versions have 40003 bytes and differ only in the last three. The lengths must agree
    // because the patch is built by subtracting the old content byte by byte.
    std::string const dll1 = std::string(40000, 'g') + "one";
    std::string const dll2 = std::string(40000, 'g') + "two";
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "game1.dll", dll1, "kpk" }, { "data/table.xrs", "table 1", "zpk" }, { "readme.txt", "read me" } } } });
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    ASSERT_EQ(Installed("game1.dll"), dll1);

    // The fourth member of the "bsd" entry is the content the patch starts from. The list offers
    // the patch for a file with the CRC-32 and MD5 of that content, which the first run has just
    // installed.
    Publish({ { "Game1",
        { { "game1.dll", dll2, "bsd", dll1 }, { "data/table.xrs", "table 1", "zpk" },
            { "readme.txt", "read me, second edition" } } } });
    ForgetRun();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadFinished"));
    EXPECT_EQ(Installed("game1.dll"), dll2);
    EXPECT_EQ(Installed("readme.txt"), "read me, second edition");
    EXPECT_EQ(Installed("data/table.xrs"), "table 1");
    EXPECT_EQ(Status("Game1"), GAME_INSTALLED);
    EXPECT_TRUE(LocalListHas("Game1", "game1.dll", Crc(dll2)));
    // This one request belongs to the first run; the update adds no second fetch of the package.
    EXPECT_EQ(m_site->Requests("GET /modules/Game1.kpk"), 1u);
    EXPECT_EQ(m_site->Requests("GET /patches/game1.dll.bsd"), 1u);
    EXPECT_EQ(m_site->Requests("GET /readme.txt.rpk"), 1u);
    // The whole new file is served under this name too, so zero requests show that the patch was
    // chosen over it.
    EXPECT_EQ(m_site->Requests("GET /game1.dll.rpk"), 0u);
    EXPECT_EQ(m_site->Requests("GET /data/table.xrs.zpk"), 0u);
    EXPECT_EQ(downloader.GetModuleInfo("Game1")->GetStatus(), common::Downloader::ModuleInfo::Installed);
}

TEST_F(DownloaderTest, ResumesAHalfDownloadedPackage)
{
    // Incompressible content keeps the package near 300000 bytes, so half of it is a real partial
    // transfer.
    std::string const content = Noise(300000, 7);
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "big.dat", content } } } });
    std::string const package = Get(At("served/modules/Game1.kpk"));
    size_t const half = package.size() / 2;
    // The first half must be in the download folder before the run starts, as an interrupted
    // transfer would have left it.
    Put(WritePath("download/modules/Game1.kpk"), package.substr(0, half));
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_EQ(m_site->Requests("GET /modules/Game1.kpk"), 1u);
    // An open-ended range starting at the first missing byte. With a single request in total, this
    // also shows that the package was not first asked for from the beginning.
    EXPECT_EQ(m_site->Requests("[bytes=" + std::to_string(half) + "-]"), 1u) << m_site->AccessLog();
    EXPECT_EQ(Installed("big.dat"), content);
    EXPECT_EQ(Status("Game1"), GAME_INSTALLED);
}

TEST_F(DownloaderTest, AFileThatFailsItsDigestIsRetriedThenTheRunFailsWithEveryFileAsItWas)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "game1.dll", "dll 1" }, { "readme.txt", "read me" } } } });
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));

    // The packed file has the list's CRC-32 and size, not its SHA-256.
    Publish({ { "Game1", { { "game1.dll", "dll 2" }, { "readme.txt", "read it!", "rpk", "", true } } } });
    ForgetRun();
    // The sink has to exist before the run, since it is searched for a line logged during it.
    ox::log::CaptureSink capture;
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadError"));
    EXPECT_FALSE(m_messages.Has("Downloader.DownloadFinished"));
    EXPECT_TRUE(capture.Contains("Incorrect checksum when downloading"));
    // The first transfer and three restarts.
    EXPECT_EQ(m_site->Requests("GET /readme.txt.rpk"), 4u) << m_site->AccessLog();
    EXPECT_EQ(Installed("readme.txt"), "read me");
    // The new game1.dll matched its digest, yet the old one stays: one bad file keeps the whole
    // update from being installed.
    EXPECT_EQ(Installed("game1.dll"), "dll 1");
    // The rejected download is removed, so a later run cannot resume from it.
    EXPECT_FALSE(fs::exists(WritePath("download/readme.txt.rpk")));
    EXPECT_FALSE(downloader.IsActive());
}

TEST_F(DownloaderTest, TheDiskMustHoldTenMebibytesBesideTheUnpackedFiles)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "a.dll", "a 1" }, { "b.dll", "b 1" }, { "c.dll", "c 1" } } } });
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    std::string const a2 = std::string(3000, 'a');
    std::string const b2 = std::string(5000, 'b');
    Publish({ { "Game1", { { "a.dll", a2 }, { "b.dll", b2 }, { "c.dll", "c 1" } } } });
    // Only the two changed files count: 10485760 + 3000 + 5000 = 10493760 bytes. The unchanged
    // c.dll adds nothing.
    uint64_t const required = 10485760 + a2.size() + b2.size();

    ForgetRun();
    // One byte too few must fail, and the exact amount further down must succeed, which pins the
    // limit as inclusive.
    common::Downloader::SetFreeDiskSpaceForTesting(required - 1);
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    // Waits for the disk space message itself instead of the closing messages RunToEnd looks for.
    ASSERT_TRUE(PassUntil([&] { return m_messages.Count("Downloader.DownloadErrorInsufficientDiskSpace") > 0; }, 20000,
        [&] { downloader.Tick(); }));
    // The arguments are the free bytes, then the required bytes.
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadErrorInsufficientDiskSpace " + std::to_string(required - 1) + " "
        + std::to_string(required)));
    EXPECT_FALSE(m_messages.Has("Downloader.DownloadStarted"));
    EXPECT_FALSE(downloader.IsActive());
    EXPECT_EQ(Installed("a.dll"), "a 1");

    // The refused run leaves the downloader usable: the same request succeeds once there is room.
    ForgetRun();
    common::Downloader::SetFreeDiskSpaceForTesting(required);
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadFinished"));
    EXPECT_EQ(Installed("a.dll"), a2);
    EXPECT_EQ(Installed("b.dll"), b2);
}

TEST_F(DownloaderTest, RunEntryPointsAreRefusedWhileBusyAndAFailedFileMapEndsTheRun)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "game1.dll", "dll" } } } });
    // Started() is not used here because it sends the message that the file map has arrived, and
    // this test needs the downloader still waiting for it.
    common::Downloader& downloader = common::Downloader::Instance();
    ASSERT_TRUE(downloader.Init());
    EXPECT_FALSE(downloader.Init());

    // Waiting for the file map does not refuse a new run.
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    EXPECT_TRUE(downloader.IsWaitingForFilemap());
    EXPECT_TRUE(downloader.InstallAndUpdateAllModules(false));
    // The argument is the reason for the failure; it must come back unchanged in both messages
    // checked below.
    msgcoord::Message failed("FilemapClient.Failed");
    failed.AddArgument("maintenance");
    msgcoord::Coordinator::Instance().SendAsync(failed);
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.ServerDownForUpgrade maintenance"));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadError maintenance"));
    EXPECT_FALSE(downloader.IsActive());
}

TEST_F(DownloaderTest, ModuleByModuleASharedFileIsFetchedOnce)
{
    Catalogue({ { "Game1", 0 }, { "Game2", 0 } });
    // Both games refer to shared.so, while the indirect module Shared owns it and has no package.
    // Only its content varies between the two calls, so the second run finds nothing else to
    // update.
    auto const publish = [&](std::string const& shared) {
        Publish({ { "Game1", { { "one.dll", "one" } }, false, { "shared.so" } },
            { "Game2", { { "two.dll", "two" } }, false, { "shared.so" } },
            { "Shared", { { "shared.so", shared } }, false, {}, true } });
    };
    publish("shared 1");
    // A module's package holds its own files; the shared one is there already.
    Put(WritePath("shared.so"), "shared 1");
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1", "Game2" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    ASSERT_EQ(Status("Game1"), GAME_INSTALLED);
    ASSERT_EQ(Status("Game2"), GAME_INSTALLED);

    publish("shared 2, longer");
    ForgetRun();
    // The second argument is true in this call alone; it selects the module by module run, which
    // finishes without sending DownloadStarted.
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1", "Game2" }, true));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadFinished"));
    EXPECT_FALSE(m_messages.Has("Downloader.DownloadStarted"));
    EXPECT_EQ(Installed("shared.so"), "shared 2, longer");
    // The count spans both runs: none in the first, where the file was already in place, and one
    // in the second although two modules need it.
    EXPECT_EQ(m_site->Requests("GET /shared.so.rpk"), 1u) << m_site->AccessLog();
    EXPECT_EQ(Status("Game1"), GAME_INSTALLED);
    EXPECT_EQ(Status("Game2"), GAME_INSTALLED);
}

TEST_F(DownloaderTest, AMirrorCannotSendMoreThanTheListedPackage)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "game1.dll", "dll" } } } });
    // The size must be read before the next line overwrites the served package. The signed list
    // keeps this size, so the larger response no longer fits it.
    size_t const listed = Get(At("served/modules/Game1.kpk")).size();
    // 1 << 20 is 1048576, the response size expected in the log line below.
    Serve("modules/Game1.kpk", Noise(1 << 20, 3));
    ox::log::CaptureSink capture;
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadError"));
    EXPECT_TRUE(capture.Contains("Response of 1048576 bytes for a file of " + std::to_string(listed) + " bytes"));
    EXPECT_FALSE(fs::exists(WritePath("download/modules/Game1.kpk")));
    EXPECT_EQ(Installed("game1.dll"), "<none>");
}

TEST_F(DownloaderTest, ALinkPlantedAtAPackageNameIsReplacedNotWrittenThrough)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", GameFiles() } });
    Put(At("outside.kpk"), "keep");
    // The link points to an existing file outside the download folder, so writing or resuming
    // through it would show up as a change to "keep".
    fs::create_symlink(At("outside.kpk"), WritePath("download/modules/Game1.kpk"));
    ox::log::CaptureSink capture;
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    ASSERT_TRUE(RunToEnd(downloader));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadFinished"));
    EXPECT_EQ(Get(At("outside.kpk")), "keep");
    EXPECT_EQ(Installed("game1.dll"), std::string(40000, 'g') + "one");
    // Without a range request, the four bytes behind the link were not taken for the start of a
    // download.
    EXPECT_EQ(m_site->Requests("[bytes="), 0u) << m_site->AccessLog();
    EXPECT_TRUE(capture.Contains("Not a plain file, fetched anew"));
}

TEST_F(DownloaderTest, ARefusedServerListEndsTheRunWithAnErrorAndTheDownloaderIdles)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "game1.dll", "dll" } } } });
    // Changed after signing.
    std::string list = Get(At("install/srvmap.lst"));
    // The replacement has the same length, so the list keeps its layout and only the signature
    // stops matching.
    list.replace(list.find("Game1"), 5, "Game9");
    Put(At("install/srvmap.lst"), list);
    ox::log::CaptureSink capture;
    common::Downloader& downloader = Started();
    ASSERT_TRUE(downloader.InstallAndUpdateModules({ "Game1" }, false));
    // The small pass limit makes the test fail if the error does not come promptly.
    ASSERT_TRUE(RunToEnd(downloader, 0, 200));
    EXPECT_TRUE(m_messages.Has("Downloader.DownloadError"));
    EXPECT_TRUE(capture.Contains("WaitingForFilemap(): Failed to load filemap"));
    // The refusal is handled inside the waiting state. Tick itself does not fail, and still
    // returns true on the idle downloader afterwards.
    EXPECT_FALSE(capture.Contains("Tick(): Ticking state machine failed"));
    EXPECT_TRUE(downloader.Tick());
    EXPECT_FALSE(downloader.IsActive());
    // Nothing may be fetched on the word of a refused list, so the server must not have seen a
    // single GET.
    EXPECT_EQ(m_site->Requests("GET "), 0u);
}
