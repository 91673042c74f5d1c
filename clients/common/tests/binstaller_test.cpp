/*
 * Runs a BInstaller through whole download, unpack and removal jobs against a published test
 * catalogue, then checks the files on disk, the exception texts raised and the state and progress
 * reported on the way. A test publishes its modules, calls Load to read the server list and build
 * the installer, adds items or modules, and then plays the owner's main loop by calling Tick.
 * Downloading advances with those ticks while a worker thread does the unpacking, so state and
 * progress are sampled between ticks. The waiting loops are bounded by a deadline or a tick limit,
 * and most end early once a text is raised or the installer is idle.
 */
#include "downloaderfixture.h"

#include "common/business/downloader/bdownload.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/crash/exception.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/process/quitrequest.h"
#include "wirelink/socket/socketticker.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace fs = std::filesystem;
using namespace downloadertest;

namespace {

// The installer with the list it works from.
class BInstallerTest : public DownloaderTest {
protected:
    // Call it after Catalogue and Publish, as the tests do: CheckFile fills m_document and m_list
    // from the published list, and the installer is then built over that list.
    void Load()
    {
        ASSERT_TRUE(m_check.CheckFile("srvmap.lst", m_document, m_list));
        m_installer = std::make_unique<BInstaller>(m_list, m_check, 0);
    }
    // Finds the file through the list's cursor: FindModule selects the module, FindFile the file
    // within it, and GetCurrNormalFile reads what is selected. The item is returned by value, so a
    // test can spoil one field without touching the list.
    SFVersionDownloadItem Item(char const* module, char const* file)
    {
        SFVersionDownloadItem item;
        // EXPECT and not ASSERT, because the fatal form can be used only in functions returning
        // void.
        EXPECT_TRUE(m_list.FindModule(module) && m_list.FindFile(file)) << file;
        CFVNormFile const* normal = m_list.GetCurrNormalFile();
        item.SetNormalFileName(normal->GetNormName());
        item.SetPackedFileName(normal->GetPackedName());
        item.normalCRC = normal->GetNormCRC();
        item.normalFileSize = normal->GetNormFileSize();
        item.packedCRC = normal->GetPackedCRC();
        item.packedFileSize = normal->GetPackedFileSize();
        return item;
    }
    // One main-loop pass of the installer's owner; the text of a raised
    // exception, or "".
    std::string Tick()
    {
        std::string raised;
        try {
            m_installer->Ticker();
        } catch (CException* error) {
            // CException is thrown by pointer, so the catcher owns it; the text must be copied out
            // before the delete.
            raised = static_cast<char const*>(*error);
            delete error;
        }
        // Outside the try block, so the sockets are served even on a pass in which the installer
        // raised.
        SocketTicker(1);
        return raised;
    }

    // Members are destroyed in reverse order, so keeping m_installer last means it goes before the
    // list and the checker it was constructed with.
    CServerListCheck m_check;
    CKCBL m_document;
    CFVModuleHandler m_list;
    std::unique_ptr<BInstaller> m_installer;
};

} // namespace

TEST_F(BInstallerTest, AFileAddedDuringADownloadStartsASecondJobAndProgressRunsToOne)
{
    Catalogue({ { "Game1", 0 } });
    // The third field is the extension of the packed file, which is why the end of the test looks
    // for a.dat.kpk. The large a.dat and the tiny b.dat use different ones.
    Publish({ { "Game1", { { "a.dat", std::string(200000, 'a'), "kpk" }, { "b.dat", "bee", "zpk" } } } });
    Load();
    SFVersionDownloadItem const a = Item("Game1", "a.dat");
    SFVersionDownloadItem const b = Item("Game1", "b.dat");
    m_installer->AddDownloadItem(&a);
    EXPECT_EQ(m_installer->GetProgress(), 0);

    // Progress as the owner sees it at the start of each state, first job.
    std::map<int32_t, double> seen;
    double atEnd = -1;
    int jobs = 0;
    bool added = false;
    auto const until = std::chrono::steady_clock::now() + kPatience;
    // The pass == 0 arm guarantees one tick before IsBusy is allowed to end the loop.
    for (int pass = 0; std::chrono::steady_clock::now() < until && (m_installer->IsBusy() || pass == 0); ++pass) {
        int32_t const state = m_installer->GetState();
        // Tested before the counter below moves, so recording starts with the state that follows
        // the first job's INTERNAL_INSTALLMODULE. Only the first sighting of a state is kept.
        if (jobs == 1 && !seen.count(state))
            seen[state] = m_installer->GetProgress();
        // A job is counted by a pass that begins in this state, so the final count of 2 means that
        // b got a job of its own.
        if (state == BInstaller::INTERNAL_INSTALLMODULE)
            ++jobs;
        if (state == BInstaller::INTERNAL_DOWNLOADING && !added) {
            m_installer->AddDownloadItem(&b);
            added = true;
        }
        // Still in the unpacking state but with the worker no longer running: the work is done and
        // the owner has not yet moved on, so this is the first job's final progress.
        if (jobs == 1 && state == BInstaller::INTERNAL_UNPACKING && !m_installer->Running())
            atEnd = m_installer->GetProgress();
        ASSERT_EQ(Tick(), "");
    }
    EXPECT_EQ(jobs, 2);
    // Downloading accounts for the first 0.8 of the progress and unpacking for the rest. Had the
    // state never been seen, operator[] would insert 0 and the check would fail.
    EXPECT_EQ(seen[BInstaller::INTERNAL_STARTUNPACK], 0.8);
    EXPECT_EQ(atEnd, 1.0);
    EXPECT_EQ(Installed("a.dat"), std::string(200000, 'a'));
    EXPECT_EQ(Installed("b.dat"), "bee");
    EXPECT_FALSE(fs::exists(WritePath("download/a.dat.kpk")));
}

TEST_F(BInstallerTest, DownloadErrorsBecomeTheirTexts)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "a.dat", "alpha" } } } });
    Load();
    ox::log::CaptureSink capture;
    // Without a packed CRC the ticker cannot prove the file (error 12): the
    // job is cancelled and the next tick says so.
    SFVersionDownloadItem incomplete = Item("Game1", "a.dat");
    incomplete.packedCRC = 0;
    m_installer->AddDownloadItem(&incomplete);
    // The site is another process: the ticks go on until the job's end is
    // raised, however late its answer comes.
    std::string raised;
    for (auto const until = std::chrono::steady_clock::now() + kPatience;
         raised.empty() && std::chrono::steady_clock::now() < until;)
        raised = Tick();
    EXPECT_EQ(raised, "User canceled");
    EXPECT_TRUE(capture.Contains("Ticker() Error when downloading"));
    // The cancelled job is dropped completely: the error is raised once, the next tick is silent
    // and the installer is idle again.
    EXPECT_EQ(m_installer->GetState(), BInstaller::INTERNAL_NEXTJOB);
    EXPECT_FALSE(Tick().size());
    EXPECT_FALSE(m_installer->IsBusy());

    // A module added twice is refused; a second installer is refused.
    GamestxtCFVModule module;
    module.SetModName("Game1");
    EXPECT_EQ(m_installer->AddDownloadModule(&module), 1);
    EXPECT_EQ(m_installer->AddDownloadModule(&module), 0);
    // m_installer is still alive here, so the constructor must throw; ADD_FAILURE is reached only
    // if it does not.
    try {
        BInstaller second(m_list, m_check, 0);
        ADD_FAILURE() << "a second installer was made";
    } catch (CException* error) {
        EXPECT_STREQ(static_cast<char const*>(*error), "BInstaller::BInstaller Only one instance of this class is allowed!");
        delete error;
    }
}

TEST_F(BInstallerTest, AnUnpackThatFailsItsProofInstallsNothingAndKeepsThePackedFile)
{
    Catalogue({ { "Game1", 0 } });
    Publish({ { "Game1", { { "a.dat", "alpha 1" }, { "b.dat", "beta 1" } } } });
    Load();
    SFVersionDownloadItem const a = Item("Game1", "a.dat");
    // Not const like a, because one bit of its normal CRC is flipped. The packed CRC stays right,
    // so the download passes and only the unpacked result fails.
    SFVersionDownloadItem b = Item("Game1", "b.dat");
    // The list's normal CRC of b no longer fits what unpacks.
    b.normalCRC ^= 1;
    m_installer->AddDownloadItem(&a);
    m_installer->AddDownloadItem(&b);
    std::string raised;
    auto const until = std::chrono::steady_clock::now() + kPatience;
    for (int pass = 0;
         std::chrono::steady_clock::now() < until && raised.empty() && (pass == 0 || m_installer->IsBusy()); ++pass)
        raised = Tick();
    EXPECT_EQ(raised, "Unpacking failed");
    // The item for a is correct, yet a is not installed either: one bad file holds back the whole
    // job.
    EXPECT_EQ(Installed("a.dat"), "<none>");
    EXPECT_EQ(Installed("b.dat"), "<none>");
    EXPECT_TRUE(fs::exists(WritePath("download/a.dat.rpk")));
    EXPECT_FALSE(fs::exists(WritePath("download/staging")));
}

TEST_F(BInstallerTest, RemovingAModuleDeletesOnlyFilesInsideTheInstallation)
{
    Put(At("outside.txt"), "keep me");
    Put(At("install/inside.txt"), "delete me");
    // link.txt lies inside the installation by name but resolves outside it. The test checks that
    // the target survives, not what becomes of the link.
    fs::create_symlink(At("outside.txt"), At("install/link.txt"));
    // Game2 is never removed; it is there to show that rewriting the local list for Game1 leaves
    // other modules' entries alone.
    Put(At("install/filemap.lst"),
        "{ = module, Game1\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = FALSE\n"
        " File = TRUE, inside.txt, TRUE, 1, TRUE, 9, FALSE, , FALSE, 0, FALSE, 0\n"
        " File = TRUE, link.txt, TRUE, 1, TRUE, 9, FALSE, , FALSE, 0, FALSE, 0\n}\n"
        "{ = module, Game2\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = FALSE\n"
        " File = TRUE, other.txt, TRUE, 1, TRUE, 9, FALSE, , FALSE, 0, FALSE, 0\n}\n");
    Catalogue({ { "Game1", 1 }, { "Game2", 1 } });
    Publish({ { "Game1", { { "inside.txt", "x" } } } });
    Load();
    GamestxtCFVModule module;
    module.SetModName("Game1");
    ASSERT_EQ(m_installer->AddRemoveModule(&module), 1);
    for (int pass = 0; pass < 10; ++pass)
        ASSERT_EQ(Tick(), "");
    EXPECT_FALSE(fs::exists(At("install/inside.txt")));
    EXPECT_EQ(Get(At("outside.txt")), "keep me");
    EXPECT_EQ(Status("Game1"), GAME_UNINSTALLED);
    // Read back from disk into fresh objects, so the checks see what was saved and not the
    // installer's memory. Game1 keeps its module entry but loses its file line.
    CKCBL document;
    CFVModuleHandler local;
    ASSERT_EQ(document.Load("filemap.lst"), 1);
    ASSERT_EQ(local.ReadModuleList(document, 1, 1), 1);
    ASSERT_TRUE(local.FindModule("Game1"));
    EXPECT_FALSE(local.FindFile("inside.txt"));
    ASSERT_TRUE(local.FindModule("Game2"));
    EXPECT_TRUE(local.FindFile("other.txt"));
}

// Run under --tsan: the owner polls everything it may read while the worker
// unpacks.
TEST_F(BInstallerTest, TheOwnerPollsWhileTheWorkerUnpacks)
{
    Catalogue({ { "Game1", 0 } });
    std::vector<FileSpec> files;
    // Contents run from 'a' for f0.dat to 't' for f19.dat, so files swapped or mixed while
    // unpacking would show in the final comparison.
    for (int i = 0; i < 20; ++i)
        files.push_back({ "f" + std::to_string(i) + ".dat", std::string(20000, static_cast<char>('a' + i)), "kpk" });
    Publish({ { "Game1", files } });
    Load();
    for (auto const& file : files) {
        SFVersionDownloadItem const item = Item("Game1", file.name.c_str());
        m_installer->AddDownloadItem(&item);
    }
    double last = 0;
    int ticks = 0;
    // At least 1000 ticks and then on until idle, so the polling also covers the time after the
    // job; the limit of 50000 turns a hang into a failure.
    for (; ticks < 1000 || m_installer->IsBusy(); ++ticks) {
        ASSERT_LT(ticks, 50000);
        ASSERT_EQ(Tick(), "");
        // Progress must stay within 0 to 1 at every sample. The results of the other reads are
        // discarded, as only their overlap with the worker matters.
        double const progress = m_installer->GetProgress();
        EXPECT_GE(progress, 0);
        EXPECT_LE(progress, 1);
        last = progress;
        (void)CKCBLModStatus::Instance()->GetFlagForThisModule("Game1");
        (void)m_installer->GetState();
        (void)BInstaller::GetUnpackedBytes();
    }
    (void)last;
    for (auto const& file : files)
        EXPECT_EQ(Installed(file.name), file.content);
}

// Run under --tsan: the quit request is the main thread's, raised while the
// worker holds after the first module; the worker must stop before the next
// module and the job is cancelled.
TEST_F(BInstallerTest, AQuitWhileModulesUnpackCancelsBeforeTheNextModule)
{
    std::vector<std::string> names;
    std::vector<ModuleSpec> modules;
    std::vector<std::pair<std::string, int>> games;
    for (int i = 0; i < 8; ++i) {
        names.push_back("Game" + std::to_string(i));
        modules.push_back(
            { names.back(), { { "m" + std::to_string(i) + ".dat", std::string(50000, char('a' + i)) } } });
        games.emplace_back(names.back(), 0);
    }
    Catalogue(games);
    Publish(modules);
    Load();
    for (std::string const& name : names) {
        // The packed name and size are taken from the list's current module, so the find and fetch
        // must come before the copying.
        ASSERT_TRUE(m_list.FindModule(name.c_str()) && m_list.FetchNormalModule());
        GamestxtCFVModule module;
        module.SetModName(name.c_str());
        module.SetModPackedFileName(m_list.GetCurrModule()->GetModPackedFileName());
        module.SetModPackedFileSize(m_list.GetCurrModule()->GetModPackedFileSize());
        ASSERT_EQ(m_installer->AddDownloadModule(&module), 1);
    }
    // The worker holds after the first module until the owner has seen the
    // quit request; it is let go on every way out of the test.
    struct Gate {
        // Guards installed and open, which the worker and the test thread both use.
        std::mutex mutex;
        std::condition_variable changed;
        int installed = 0;
        bool open = false;
        void Open()
        {
            std::lock_guard const lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    // Shared with the hook, because the installer is a fixture member and outlives this function's
    // locals.
    auto const gate = std::make_shared<Gate>();
    struct OpenOnExit {
        Gate& gate;
        ~OpenOnExit() { gate.Open(); }
    } const openOnExit { *gate };
    m_installer->SetModuleInstalledHookForTesting([gate] {
        std::unique_lock lock(gate->mutex);
        // Counted before waiting, so the test can see that the first module is installed while the
        // worker is held.
        if (++gate->installed == 1)
            gate->changed.notify_all();
        gate->changed.wait(lock, [&gate] { return gate->open; });
    });
    auto const until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until && m_installer->GetState() != BInstaller::INTERNAL_UNPACKING)
        ASSERT_EQ(Tick(), "");
    ASSERT_EQ(m_installer->GetState(), BInstaller::INTERNAL_UNPACKING);
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&gate] { return gate->installed == 1; }));
    }
    // The flag is up for a single tick and down again before the gate opens, so the installer must
    // remember the request. Nothing is raised yet, because the held worker keeps the job from
    // ending.
    xSetUserWantToQuit(1);
    EXPECT_EQ(Tick(), "");
    xSetUserWantToQuit(0);
    gate->Open();
    std::string raised;
    for (auto const end = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < end && raised.empty() && m_installer->IsBusy();)
        raised = Tick();
    EXPECT_EQ(raised, "User canceled");
    EXPECT_EQ(gate->installed, 1);
    // Cancelling does not roll back: the module finished before the request stays installed.
    EXPECT_EQ(Installed("m0.dat"), std::string(50000, 'a'));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(Installed("m" + std::to_string(i) + ".dat"), "<none>") << i;
    EXPECT_EQ(Tick(), "");
    EXPECT_FALSE(m_installer->IsBusy());
}
