/*
 * Drives whole update runs and checks what they leave behind: installed files, the local list,
 * module statuses and the callbacks that were made. A test publishes a signed list with its
 * packages, prepares the installation, calls RunUpdate with 0 for an offline or 1 for an online
 * run, and then reads the disk and the recorder. The recorder keeps its events and its download
 * counter across runs, so a test that runs more than once either clears them or counts on the sum.
 * The last test stands apart and scans single files for signatures.
 */
#include "updaterunfixture.h"

#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/installtransaction.h"
#include "common/clientupdate/specificvirus.h"
#include "groundwork/file/file.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/process/process.h"

#include <atomic>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The local list as the run left it.
CFVModuleHandler& LocalList(CFVModuleHandler& list)
{
    // A missing filemap.lst, or one that does not load, is not an error here: nothing is read into
    // the list, and the lookups that follow find nothing.
    CKCBL document;
    list.KillAll();
    if (xFileExists("filemap.lst") && document.Load("filemap.lst"))
        list.ReadModuleList(document, 1, 1);
    return list;
}

// Reads the list from disk again on each call, so it sees what the run saved and not what it held
// in memory. The order matters: GetCurrNormalFile refers to the file that FindModule and FindFile
// have just settled on, and is not reached when either fails.
bool LocalHas(char const* module, char const* file, uint32_t crc)
{
    CFVModuleHandler list;
    LocalList(list);
    return list.FindModule(module) && list.FindFile(file) && list.GetCurrNormalFile()->GetNormCRC() == crc;
}

} // namespace

TEST_F(UpdateRunTest, ValidateCallbacksNamesTheFirstMissingSlotInItsOrder)
{
    using Setter = void (*)();
    // Each case clears its slot and names the log line expected for it. "CheckEnd and later"
    // clears two slots, and the line must name the one that is checked first.
    struct Case {
        char const* what;
        Setter unset;
        char const* line;
    } const cases[] = {
        { "CheckStartModules", [] { FVersion_SetCallBack_CheckStartModules(nullptr); },
            "ValidateCallbacks: sysFunc_CheckStartModules callback is not set" },
        { "CheckStartFiles", [] { FVersion_SetCallBack_CheckStartFiles(nullptr); },
            "ValidateCallbacks: sysFunc_CheckStartFiles callback is not set" },
        { "CheckProgressFileDone", [] { FVersion_SetCallBack_CheckProgressFileDone(nullptr); },
            "ValidateCallbacks: sysFunc_CheckProgress callback is not set" },
        { "CheckEnd and later",
            [] {
                FVersion_SetCallBack_CheckEnd(nullptr);
                FVersion_SetCallBack_Restart(nullptr);
            },
            "ValidateCallbacks: sysFunc_CheckEnd callback is not set" },
        { "SaveEnd, never called", [] { FVersion_SetCallBack_SaveEnd(nullptr); },
            "ValidateCallbacks: sysFunc_SaveEnd callback is not set" },
        { "MissingCriticalFiles", [] { FVersion_SetCallBack_MissingCriticalFiles(nullptr); },
            "ValidateCallbacks: sysFunc_MissingCriticalFiles callback is not set" },
    };
    Publish({ { "Game", true, false, { { "game.dat", "data" } } } });
    for (auto const& c : cases) {
        // Fills the slots again, so that a case lacks only what its own `unset` clears.
        updatecallbacks::InstallAll();
        c.unset();
        m_recorder.events.clear();
        ox::log::CaptureSink sink;
        EXPECT_EQ(RunUpdate(0, &Games({ { "Game", true } })), 0) << c.what;
        auto const errors = sink.LinesAtLeast(ox::log::Level::Error);
        // Must be an ASSERT, since the next two checks index the first two lines.
        ASSERT_GE(errors.size(), 2u) << c.what;
        EXPECT_EQ(errors[0], std::string("clientupdate.fversion: ") + c.line) << c.what;
        EXPECT_EQ(errors[1], "clientupdate.fversion: ValidateCallbacks failed.") << c.what;
        // The check comes before the run does any work, so not even the first callback may have
        // been made.
        EXPECT_EQ(m_recorder.Count("LoadStart"), 0) << c.what;
    }

    // The slots the checks leave out: offline they may stay unset, an
    // online run fails at once.
    updatecallbacks::InstallAll();
    FVersion_SetCallBack_Download(nullptr);
    FVersion_SetCallback_MessageBox(nullptr);
    EXPECT_EQ(RunUpdate(0, &Games({ { "Game", true } })), 1);
    ox::log::CaptureSink sink;
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 0);
    EXPECT_TRUE(sink.Contains("sysFunc_Download callback is not set for an online run"));
}

// The offline pass turns what it finds on disk into statuses. Present has both files and goes from
// dirty to installed; Gone was being installed, lacks its file and becomes uninstalled; Dirty was
// installed, lacks its file and becomes dirty. The latter two are forced modules, which gives the
// two MissingCriticalFiles events.
TEST_F(UpdateRunTest, OfflinePassStoresStatusesAndReportsForcedModulesOnce)
{
    Publish({ { "Present", true, false, { { "present/a.dll", "aaaa" }, { "present/b.txt", "bb" } } },
        { "Gone", true, false, { { "gone/x.dll", "xxxx" } } }, { "Dirty", true, false, { { "dirty/y.dll", "yy" } } },
        { "Unlisted", false, false, { { "unlisted/z.dll", "zz" } } } });
    // One file in the installation folder, one only in the relocation mirror.
    Put(At("install/present/a.dll"), "aaaa");
    Put(Relocated("present/b.txt"), "bb");
    CKCBLModStatus::Instance()->SetFlagForThisModule("Present", GAME_DIRTY);
    CKCBLModStatus::Instance()->SetFlagForThisModule("Gone", GAME_INSTALLING);
    CKCBLModStatus::Instance()->SetFlagForThisModule("Dirty", GAME_INSTALLED);

    // A reader of relative files keeps running: the run never moves the
    // current folder under it.
    std::atomic<bool> stop { false };
    // Atomic because the reader thread writes it while the test thread owns the rest.
    std::atomic<int> misses { 0 };
    std::thread reader([&] {
        while (!stop) {
            CFile file;
            if (!file.Open("present/b.txt", XFILE_READ))
                ++misses;
        }
    });
    ox::log::CaptureSink sink;
    // Keep this an EXPECT: leaving the test before the join below would destroy a running
    // std::thread, and that ends the whole program.
    EXPECT_EQ(RunUpdate(0, &Games({ { "Present", true }, { "Gone", true }, { "Dirty", true } })), 1);
    stop = true;
    // Joined before `misses` is read, so the count is final.
    reader.join();
    EXPECT_EQ(misses, 0);

    EXPECT_EQ(Status("Present"), GAME_INSTALLED);
    EXPECT_EQ(Status("Gone"), GAME_UNINSTALLED);
    EXPECT_EQ(Status("Dirty"), GAME_DIRTY);
    EXPECT_EQ(m_recorder.Count("MissingCriticalFiles"), 2);
    EXPECT_EQ(m_recorder.Count("CheckStartModules 3"), 1);
    EXPECT_EQ(m_recorder.Count("CheckStartFiles 1"), 2);
    EXPECT_TRUE(sink.Contains("Validate files: Skipping module Unlisted.\n"));
    // Both the event and the counter must be zero, as an offline run has to get by without the
    // Download callback.
    EXPECT_EQ(m_recorder.Count("Download 0") + m_recorder.downloads, 0);
    // The present files went into the local list; modstatus.lst was saved.
    EXPECT_TRUE(LocalHas("Present", "present/b.txt", TextCrc("bb")));
    EXPECT_FALSE(LocalHas("Gone", "gone/x.dll", TextCrc("xxxx")));
    EXPECT_TRUE(fs::exists(Relocated("modstatus.lst")));

    // Nothing changed (the forced modules with missing files are not
    // listed): the list is not written again (a second name of
    // the file would part from a rewritten one).
    fs::create_hard_link(Relocated("filemap.lst"), At("filemap.keep"));
    EXPECT_EQ(RunUpdate(0, &Games({ { "Present", true } }), 0, 1), 1);
    EXPECT_TRUE(fs::equivalent(Relocated("filemap.lst"), At("filemap.keep")));
}

TEST_F(UpdateRunTest, AFileReplacedBehindTheRunsBackCorrectsTheListWithoutADownload)
{
    Publish({ { "Game", true, false, { { "game.dll", "new version" } } } });
    Put(At("install/game.dll"), "new version");
    // The entry written here does not describe the file on disk, while the published list does.
    // The run should therefore correct the entry and leave the file alone.
    Put(At("install/filemap.lst"),
        "{ = module, Game\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = TRUE\n"
        " File = TRUE, game.dll, TRUE, 1234, TRUE, 3, FALSE, , FALSE, 0, FALSE, 0\n}\n");
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.downloads, 0);
    EXPECT_TRUE(LocalHas("Game", "game.dll", TextCrc("new version")));
    EXPECT_EQ(Status("Game"), GAME_INSTALLED);
}

// shared/lib.dll is supplied by Shared, only named by A and B, and absent from the disk. A was
// being installed and falls to uninstalled, B was installed and becomes dirty, and C, which does
// not name the file, keeps its status. No module is forced, so nothing is reported as critical.
TEST_F(UpdateRunTest, AnIndirectFileDirtiesEveryModuleThatNamesIt)
{
    Publish({ { "A", false, false, { { "a.dll", "a" } }, { "shared/lib.dll" } },
        { "B", false, false, { { "b.dll", "b" } }, { "shared/lib.dll" } }, { "C", false, false, { { "c.dll", "c" } } },
        { "Shared", false, true, { { "shared/lib.dll", "lib" } } } });
    Put(At("install/a.dll"), "a");
    Put(At("install/b.dll"), "b");
    Put(At("install/c.dll"), "c");
    CKCBLModStatus::Instance()->SetFlagForThisModule("A", GAME_INSTALLING);
    CKCBLModStatus::Instance()->SetFlagForThisModule("B", GAME_INSTALLED);
    CKCBLModStatus::Instance()->SetFlagForThisModule("C", GAME_INSTALLED);
    EXPECT_EQ(RunUpdate(0, &Games({ { "A", false }, { "B", false }, { "C", false } })), 1);
    EXPECT_EQ(Status("A"), GAME_UNINSTALLED);
    EXPECT_EQ(Status("B"), GAME_DIRTY);
    EXPECT_EQ(Status("C"), GAME_INSTALLED);
    EXPECT_EQ(m_recorder.Count("MissingCriticalFiles"), 0);
}

// There is no filemap.lst at the start. a.dll is already on disk with the right content and only
// has to be entered in the list, while same.dll is missing and wanted by both modules.
TEST_F(UpdateRunTest, WithoutALocalListMatchingFilesAreEnteredAndEqualItemsBookedOnce)
{
    Publish({ { "A", true, false, { { "same.dll", "one" }, { "a.dll", "a" } } },
        { "B", true, false, { { "same.dll", "one" } } } });
    Put(At("install/a.dll"), "a");
    ox::log::CaptureSink sink;
    EXPECT_EQ(RunUpdate(1, &Games({ { "A", true }, { "B", true } })), 1);
    EXPECT_TRUE(sink.Contains("Dupe found download\\same.dll.rpk\n"));
    // The two equal items are merged into one, so one file is fetched and one unpacked, yet both
    // modules must end up installed.
    EXPECT_EQ(m_recorder.Count("Download 1"), 1);
    EXPECT_EQ(m_recorder.Count("UnpackStart 1"), 1);
    EXPECT_EQ(Installed("same.dll"), "one");
    EXPECT_TRUE(LocalHas("A", "a.dll", TextCrc("a")));
    EXPECT_TRUE(LocalHas("B", "same.dll", TextCrc("one")));
    EXPECT_EQ(Status("A"), GAME_INSTALLED);
    EXPECT_EQ(Status("B"), GAME_INSTALLED);
}

TEST_F(UpdateRunTest, FreshInstallOfEveryKindThenASecondCallFetchesNothing)
{
    Publish({ { "Game", true, false,
                  { { "bin/game.dll", std::string(20000, 'g') + "end", "kpk" }, { "data/table.xrs", "xrs", "zpk" },
                      { "readme.txt", "hello", "rpk" } },
                  { "shared/lib.so" } },
        { "Shared", false, true, { { "shared/lib.so", "library", "kpk" } } } });
    // Fetches kpk, zpk and rpk packages in one go, along with a library that Game merely names and
    // Shared supplies.
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(Installed("bin/game.dll"), std::string(20000, 'g') + "end");
    EXPECT_EQ(Installed("data/table.xrs"), "xrs");
    EXPECT_EQ(Installed("readme.txt"), "hello");
    EXPECT_EQ(Installed("shared/lib.so"), "library");
    // New files land where the file layer writes; packed files and work
    // folders are gone.
    EXPECT_TRUE(fs::exists(Relocated("bin/game.dll")));
    EXPECT_FALSE(fs::exists(Relocated("download")));
    EXPECT_TRUE(LocalHas("Game", "bin/game.dll", TextCrc(std::string(20000, 'g') + "end")));
    EXPECT_TRUE(LocalHas("Shared", "shared/lib.so", TextCrc("library")));
    EXPECT_EQ(Status("Game"), GAME_INSTALLED);
    EXPECT_EQ(m_recorder.downloads, 1);

    // Clears the events but not the download counter, so the 1 expected below still stems from the
    // first run and means that the second made no call.
    m_recorder.events.clear();
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.downloads, 1);
    // The unpack step is still announced, with a count of 0.
    EXPECT_EQ(m_recorder.Count("UnpackStart 0"), 1);
}

TEST_F(UpdateRunTest, DownloadOutcomes)
{
    Publish({ { "Game", true, false, { { "a.dll", "aaa" }, { "b.dll", "bbb" } } } });

    // Three failures: two retry messages in order, no unpacking, success.
    m_recorder.download = [](CLList&, CLList&, int32_t&) { return 0; };
    // The run returns 1 although nothing was installed: a failed download is not a failed run. Of
    // three attempts only the first two are followed by the retry message, hence 2 messages for 3
    // downloads.
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.downloads, 3);
    std::vector<std::string> messages;
    for (auto const& e : m_recorder.events)
        if (e.rfind("MessageBox", 0) == 0)
            messages.push_back(e);
    EXPECT_EQ(messages, std::vector<std::string>(2, "MessageBox Error downloading the requested files"));
    EXPECT_EQ(m_recorder.Count("DownloadComplete"), 0);
    EXPECT_EQ(Installed("a.dll"), "<none>");
    // The second pass reports the forced module.
    EXPECT_EQ(m_recorder.Count("MissingCriticalFiles"), 1);

    // Abort stops the attempts at once and shows nothing.
    m_recorder.events.clear();
    m_recorder.downloads = 0;
    // Sets `abort` as well as failing, which must end the attempts after the first one.
    m_recorder.download = [](CLList&, CLList&, int32_t& abort) {
        abort = 1;
        return 0;
    };
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.downloads, 1);
    EXPECT_EQ(
        m_recorder.Count("MessageBox Info") + m_recorder.Count("MessageBox Error downloading the requested files"), 0);

    // A Download that fetches nothing: the update-problem message once.
    m_recorder.events.clear();
    // Claims success without delivering a file. This is a different case from a failure and leads
    // to the "Info" message, not to the retry message.
    m_recorder.download = [](CLList&, CLList&, int32_t&) { return 1; };
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.Count("MessageBox Info"), 1);
    // The events are not cleared before this run, so a count that stays at 1 shows that the
    // message does not come a second time.
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.Count("MessageBox Info"), 1);

    // Packed files complete on disk before the first attempt: no Download.
    m_recorder.events.clear();
    m_recorder.downloads = 0;
    fs::create_directories(Relocated("download"));
    // The callback set above still delivers nothing, so the contents checked below can come only
    // from these copies.
    fs::copy_file(At("served/a.dll.rpk"), Relocated("download/a.dll.rpk"));
    fs::copy_file(At("served/b.dll.rpk"), Relocated("download/b.dll.rpk"));
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.downloads, 0);
    EXPECT_EQ(Installed("a.dll"), "aaa");
    EXPECT_EQ(Installed("b.dll"), "bbb");
}

// The restartfile line gives the name in the list and the name to write under. The new program
// must appear as casino_ while casino itself is not written, and lib.so, which has no such line,
// is installed under its own name.
TEST_F(UpdateRunTest, ARestartFileIsStagedUnderItsNameAndRestartsOnce)
{
    Publish({ { "Main", true, false, { { "casino", "program v2" }, { "lib.so", "library v2" } } } },
        "restartfile = casino, casino_, TRUE\n");
    EXPECT_EQ(RunUpdate(1, &Games({ { "Main", true } })), 1);
    EXPECT_EQ(Installed("casino_"), "program v2");
    EXPECT_EQ(Installed("casino"), "<none>");
    EXPECT_EQ(Installed("lib.so"), "library v2");
    EXPECT_EQ(m_recorder.Count("Restart 1"), 1);
}

namespace {

// Changes four bytes at `at` so that the CRC-32 stays what it was: the
// change of a CRC is linear in the changed bits, so the 32 single-bit
// changes span every CRC difference.
std::string KeepCrcWhileChanging(std::string bytes, size_t at)
{
    // The byte before `at` is changed first, and the four bytes from `at` on are then chosen to
    // bring the CRC back. With `at` = 100, byte 99 is altered and bytes 100 to 103 make up for it.
    // So `at` must be at least 1 and the data must reach to `at` + 3.
    uint32_t const wanted = TextCrc(bytes);
    bytes[at - 1] = static_cast<char>(bytes[at - 1] ^ 0x5A);
    uint32_t const base = TextCrc(bytes);
    uint32_t columns[32];
    for (int bit = 0; bit < 32; ++bit) {
        // Flips one bit at a time in a fresh copy. The XOR with `base` leaves the change in the
        // CRC that this single bit causes.
        std::string flipped = bytes;
        flipped[at + static_cast<size_t>(bit / 8)] ^= static_cast<char>(1 << (bit % 8));
        columns[bit] = TextCrc(flipped) ^ base;
    }
    // Solve sum(x_i * columns[i]) = wanted ^ base over GF(2).
    uint64_t rows[32] = {};
    uint32_t const target = wanted ^ base;
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c)
            if (columns[c] >> r & 1)
                rows[r] |= uint64_t { 1 } << c;
        if (target >> r & 1)
            rows[r] |= uint64_t { 1 } << 32;
    }
    int pivotRow = 0;
    int pivots[32];
    for (int c = 0; c < 32 && pivotRow < 32; ++c) {
        // Any row from `pivotRow` on with this bit set will do; the loop happens to keep the last
        // one.
        int found = -1;
        for (int r = pivotRow; r < 32; ++r)
            if (rows[r] >> c & 1)
                found = r;
        // Without a pivot the unknown stays 0 and its bit is not flipped.
        if (found < 0)
            continue;
        std::swap(rows[found], rows[pivotRow]);
        // Clears the column in the rows above as well as below the pivot, so no back substitution
        // is needed: in the end bit 32 of a row is directly the value of its unknown.
        for (int r = 0; r < 32; ++r)
            if (r != pivotRow && (rows[r] >> c & 1))
                rows[r] ^= rows[pivotRow];
        pivots[pivotRow++] = c;
    }
    // An unknown of 1 means that its bit is flipped. Pivot 13, for example, is bit 5 of the byte
    // at `at` + 1, the same mapping as used for the columns.
    for (int r = 0; r < pivotRow; ++r)
        if (rows[r] >> 32 & 1)
            bytes[at + static_cast<size_t>(pivots[r] / 8)] ^= static_cast<char>(1 << (pivots[r] % 8));
    return bytes;
}

} // namespace

// The package passes a CRC check, so only the digest in the signed list can tell it from the real
// one. The installed file must survive the refusal.
TEST_F(UpdateRunTest, APackageWithItsCrcKeptIsRefusedBeforeUnpacking)
{
    Publish({ { "Game", true, false, { { "game.dll", std::string(4000, 'v') + "1" } } } });
    Put(At("install/game.dll"), "old but working");
    std::string const served = Get(At("served/game.dll.rpk"));
    std::string const forged = KeepCrcWhileChanging(served, 100);
    // Without these two checks the test could pass for the wrong reason, with a package that was
    // unchanged or one that the CRC already gave away.
    ASSERT_NE(forged, served);
    ASSERT_EQ(TextCrc(forged), TextCrc(served));
    // Replaced after Publish, so the list still describes the real package.
    Put(At("served/game.dll.rpk"), forged);

    ox::log::CaptureSink sink;
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    // A refused package counts as a failed attempt, so the run tries three times with the retry
    // message in between.
    EXPECT_EQ(m_recorder.downloads, 3);
    EXPECT_EQ(m_recorder.Count("MessageBox Error downloading the requested files"), 2);
    EXPECT_EQ(m_recorder.Count("UnpackStart 1"), 0);
    EXPECT_EQ(Installed("game.dll"), "old but working");
    EXPECT_EQ(m_recorder.Count("MissingCriticalFiles"), 1);
    EXPECT_TRUE(sink.Contains("Downloaded file does not match the signed list"));
    // The refused package must go, because a later run would find a file with the right CRC
    // already in the download folder.
    EXPECT_FALSE(fs::exists(Relocated("download/game.dll.rpk")));
}

TEST_F(UpdateRunTest, UntrustedListsEndTheCallBeforeLoadStart)
{
    std::string const text = ListText({ { "Game", true, false, { { "game.dll", "g" } } } });
    ListSigner stranger;
    std::string altered = m_signer.Sign(text);
    // One letter is changed after signing, so the signature belongs to a slightly different text.
    // The other two lists have no signature at all or one made with another key.
    altered[altered.find("game.dll")] = 'G';
    for (std::string const& list : { text, stranger.Sign(text), altered }) {
        Put(At("install/srvmap.lst"), list);
        EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 0);
        EXPECT_EQ(m_recorder.Count("LoadStart"), 0);
    }
    EXPECT_FALSE(fs::exists(Relocated("game.dll")));
}

TEST_F(UpdateRunTest, NoTargetLeavesTheInstallation)
{
    fs::create_directories(At("sentinel"));
    Put(At("sentinel/keep.txt"), "keep");
    // A link in the installation's write root that points out.
    fs::create_directories(Relocated(""));
    // "plugins/keep.txt" looks like a normal name inside the installation, but through this link
    // it would overwrite the file in sentinel/.
    fs::create_directory_symlink(At("sentinel"), Relocated("plugins"));
    Publish({ { "Game", true, false, { { "plugins/keep.txt", "evil" }, { "ok.dll", "ok" } } } });
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 0);
    EXPECT_EQ(Get(At("sentinel/keep.txt")), "keep");
    EXPECT_EQ(fs::directory_iterator(At("sentinel")) == fs::directory_iterator(), false);
    // Only keep.txt may be there; a second entry would be something the run had left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(At("sentinel")), fs::directory_iterator()), 1);
    // ok.dll has a harmless target and is still not installed: one bad target stops the whole run,
    // not just its own file.
    EXPECT_EQ(Installed("ok.dll"), "<none>");

    // Hostile names in a signed list are refused by the list reader.
    for (char const* name : { "../sentinel/x.dll", "/tmp/x.dll", "download/install.journal" }) {
        Publish({ { "Game", true, false, { { name, "evil" } } } });
        EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 0) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(At("sentinel")), fs::directory_iterator()), 1);
}

TEST_F(UpdateRunTest, UpdatesByDeltaPatchAndByWholeFile)
{
    std::string const oldApp = std::string(30000, 'a') + "version 1";
    std::string const newApp = std::string(30000, 'a') + "version 2 with more";
    Publish({ { "Game", true, false, { { "app.exe", oldApp }, { "data.txt", "data 1" } } } });
    // This run puts the old version in place through the normal way, so the patch has a base that
    // the local list knows.
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    ASSERT_EQ(Installed("app.exe"), oldApp);

    if (!fs::exists("/usr/bin/bsdiff"))
        GTEST_SKIP() << "bsdiff (package bsdiff) is needed for the patch";
    Put(At("served/old.tmp"), oldApp);
    Put(At("served/new.tmp"), newApp);
    fs::create_directories(At("served/patches"));
    uint32_t pid = 0;
    int32_t code = -1;
    ASSERT_TRUE(platform::StartProcess("/usr/bin/bsdiff",
                    { At("served/old.tmp"), At("served/new.tmp"), At("served/patches/app.bsd") }, pid)
        && platform::WaitProcess(pid, 60000, code) && code == 0);
    std::string const patch = Get(At("served/patches/app.bsd"));
    // 32 hex digits and the closing zero.
    char md5[33];
    CMD5().DigestBase16(md5, reinterpret_cast<uint8_t const*>(oldApp.data()), static_cast<uint32_t>(oldApp.size()));
    // Both Patch entries give the CRC of the old program, so that alone cannot decide. Only the
    // second has its MD5, and picking the first would lead to a patch file that is never created.
    std::string const delta = "{ = Delta\n Patch = 1, app.exe, " + std::to_string(TextCrc(oldApp))
        + ", 00000000000000000000000000000000, patches/wrong.bsd, 1, 1\n Patch = 1, app.exe, "
        + std::to_string(TextCrc(oldApp)) + ", " + md5 + ", patches/app.bsd, " + std::to_string(TextCrc(patch)) + ", "
        + std::to_string(patch.size()) + "\n}\n";
    m_extraDigests = " SHA256 = patches/app.bsd, " + ListSigner::Sha256Hex(patch) + "\n SHA256 = patches/wrong.bsd, "
        + std::string(64, '0') + "\n";
    fs::remove(At("served/app.exe.rpk"));
    Publish({ { "Game", true, false, { { "app.exe", newApp }, { "data.txt", "data 2" } } } }, delta);
    m_recorder.downloads = 0;
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    // The patch for app.exe and the whole package for data.txt come in the same Download call.
    EXPECT_EQ(m_recorder.downloads, 1);
    EXPECT_EQ(Installed("app.exe"), newApp);
    EXPECT_EQ(Installed("data.txt"), "data 2");
    EXPECT_TRUE(LocalHas("Game", "app.exe", TextCrc(newApp)));
}

TEST_F(UpdateRunTest, ACachedFileIsCheckedAndInstalledLikeAFetchedOne)
{
    Publish({ { "Game", true, false, { { "a.dll", "a1" } } } });
    ASSERT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    Publish({ { "Game", true, false, { { "a.dll", "a2" } } } });
    m_recorder.inCacheAnswer = 1;
    // The folder must exist before the copy, and it is created in the relocation mirror because
    // that is where writes to relative names go.
    m_recorder.copyCache = [this](SFVersionDownloadItem* item) {
        fs::create_directories(fs::path(Relocated(item->GetNormalFileName())).parent_path());
        xCopyFile(item->GetNormalFileName(), At("cache/a.dll").c_str());
    };
    struct Case {
        char const* cached;
        int32_t result;
        char const* installed;
    } const cases[] = {
        { "tampered", 0, "a1" }, // the old file stays
        { "a2", 1, "a2" },
    };
    for (Case const& c : cases) {
        Put(At("cache/a.dll"), c.cached);
        m_recorder.downloads = 0;
        EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), c.result) << c.cached;
        // Even when the cached file is refused, the run fails and does not turn to Download.
        EXPECT_EQ(m_recorder.downloads, 0) << c.cached;
        EXPECT_EQ(Installed("a.dll"), c.installed) << c.cached;
        EXPECT_FALSE(fs::exists(Relocated("download/staging"))) << c.cached;
    }
}

TEST_F(UpdateRunTest, AFailingRenameRollsEveryFileBack)
{
    Publish({ { "Game", true, false, { { "a.dll", "a1" }, { "b.dll", "b1" }, { "c.dll", "c1" } } } });
    ASSERT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    // Kept as bytes, so the comparison below shows that the list was not rewritten or was restored
    // exactly.
    std::string const listBefore = Get(Relocated("filemap.lst"));
    Publish({ { "Game", true, false, { { "a.dll", "a2" }, { "b.dll", "b2" }, { "c.dll", "c2" } } } });
    // Makes a rename fail in the middle of installing the three files. The setting is static and
    // would reach into later tests, so it must be taken back with -1; the run between the two
    // calls is an EXPECT to make sure that line is reached.
    CInstallTransaction::SetFailingRenameForTesting(1);
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 0);
    CInstallTransaction::SetFailingRenameForTesting(-1);
    EXPECT_EQ(Installed("a.dll"), "a1");
    EXPECT_EQ(Installed("b.dll"), "b1");
    EXPECT_EQ(Installed("c.dll"), "c1");
    EXPECT_EQ(Get(Relocated("filemap.lst")), listBefore);
    // The old files are back and complete, so the module still counts as installed and not as
    // dirty.
    EXPECT_EQ(Status("Game"), GAME_INSTALLED);
    EXPECT_FALSE(fs::exists(Relocated("download/install.journal")));
    // Neither journal nor staging folder may remain once the rollback is complete.
    EXPECT_FALSE(fs::exists(Relocated("download/staging")));

    // The packed files stayed: the next call installs without fetching.
    m_recorder.downloads = 0;
    EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    EXPECT_EQ(m_recorder.downloads, 0);
    EXPECT_EQ(Installed("b.dll"), "b2");
}

// The cases put a signature at the very end, in the middle, and next to a second one. With both
// present the result is Casino.Test.Infector, although the other stands first in the file. The
// text that stops before its last letter and the empty file must give no hit.
TEST(SpecificVirus, FindsASignatureAnywhereUpToTheLastByte)
{
    ScratchFolder folder;
    struct Case {
        std::string content;
        char const* name;
    } const cases[] = {
        { "MZ....CASINO-TEST-INFECTOR-B", "Casino.Test.Infector" },
        { "CASINO-TEST-OTHER-SIGN and CASINO-TEST-INFECTOR-C", "Casino.Test.Infector" },
        { "xxCASINO-TEST-OTHER-SIGNxx", "Casino.Test.Other" },
        { "CASINO-TEST-INFECTOR-", nullptr },
        { "", nullptr },
    };
    for (auto const& c : cases) {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the scan. Opening it also empties the file of the previous case.
        std::ofstream(folder / "f.exe", std::ios::binary) << c.content;
        char* name = nullptr;
        EXPECT_EQ(IsSpecificVirus((folder / "f.exe").c_str(), name), c.name ? 1 : 0) << c.content;
        EXPECT_STREQ(name, c.name) << c.content;
        // The name comes back as an array the caller has to free; without a hit it is still null,
        // which delete[] accepts.
        delete[] name;
    }
    char* name = nullptr;
    // A file that cannot be opened gives 0, the same answer as a file without a signature.
    EXPECT_EQ(IsSpecificVirus((folder / "missing.exe").c_str(), name), 0);
}
