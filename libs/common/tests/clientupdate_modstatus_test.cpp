/*
 * Checks the table of module statuses that CKCBLModStatus holds in memory and saves as
 * modstatus.lst. There is one instance for the whole process, so the fixture resets it around each
 * test. Asking for an unknown name enters it as uninstalled, which is why names that were only
 * queried turn up in listings and in the saved file. The tests cover reading, saving, a failed
 * write, questions about whole module lists and use from two threads.
 */
#include "common/clientupdate/fvmodule.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "groundwork/testing/tempfolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace {

class ModStatusTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // The reset comes once the new folder is ready, so a table loaded afterwards cannot hold
        // entries of the test before.
        CKCBLModStatus::ResetForTesting();
    }
    void TearDown() override
    {
        CKCBLModStatus::ResetForTesting();
        TempFolder::TearDown();
    }
    // The file as the next process reads it, wherever relocation put it.
    std::string Saved() const { return Get(Relocated("modstatus.lst")); }
};

CFVModule* Module(char const* name, int32_t forced)
{
    auto* module = new CFVModule;
    module->SetModName(name);
    module->SetModForceDownload(forced);
    return module;
}

} // namespace

TEST_F(ModStatusTest, ReadsTheFileAsTheTableSays)
{
    // The file is in place before the table is first asked for. The key word is not checked: the
    // "anything" line still enters Game, which gives GAME_STATUS_NONE for its bad value, while a
    // name not in the file gives GAME_UNINSTALLED.
    Put(Relocated("modstatus.lst"),
        "modstatus = Main, 1\nanything = Game, x\nmodstatus = Twice, 2\n"
        "modstatus = Twice, 4\nmodstatus = game, 3\nmodstatus\nmodstatus = Bare\n");
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    struct Case {
        char const* name;
        GameStatus status;
    };
    Case const cases[] = {
        { "Main", GAME_INSTALLED },
        { "Game", GAME_STATUS_NONE }, // not a number
        { "Twice", GAME_UPDATING }, // the later line wins
        { "game", GAME_INSTALLING }, // names differing in case differ
        { "Bare", GAME_STATUS_NONE },
        { "Unknown", GAME_UNINSTALLED },
    };
    for (Case const& c : cases)
        EXPECT_EQ(status->GetFlagForThisModule(c.name), c.status) << c.name;
    std::vector<std::string> modules;
    status->GetModules(modules);
    // The order is by byte value, so upper case comes before lower case and "game" is last.
    // "Unknown" is listed only because the loop above asked for it.
    EXPECT_EQ(modules, (std::vector<std::string> { "Bare", "Game", "Main", "Twice", "Unknown", "game" }));
}

TEST_F(ModStatusTest, SavesOnlyAfterAChangeAndListsQueriedNames)
{
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    // With nothing changed, Save reports success without creating a file. The query that follows
    // adds an entry and so counts as a change, which the next Save writes with status 0.
    ASSERT_TRUE(status->Save());
    EXPECT_FALSE(std::filesystem::exists(Relocated("modstatus.lst")));
    EXPECT_EQ(status->GetFlagForThisModule("Installer"), GAME_UNINSTALLED);
    ASSERT_TRUE(status->Save());
    EXPECT_EQ(Saved(), "modstatus = Installer, 0\n");
    status->SetFlagForThisModule("Installer", GAME_INSTALLED);
    ASSERT_TRUE(status->Save());
    EXPECT_EQ(Saved(), "modstatus = Installer, 1\n");
}

TEST_F(ModStatusTest, AFailedSaveKeepsTheOldFile)
{
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    status->SetFlagForThisModule("Main", GAME_INSTALLED);
    ASSERT_TRUE(status->Save());
    std::string const before = Saved();
    // Without this change Save would have nothing to write and would succeed, and the limit would
    // not be tested.
    status->SetFlagForThisModule("Main", GAME_DIRTY);
    // A file-size limit makes the write itself fail, for root too.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Four bytes is less than even the start of a "modstatus = " line. Only the soft limit is
    // lowered: an ordinary process could not raise a lowered hard limit again.
    tight.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The result is kept and the limit restored before anything is checked, because the test's own
    // output could otherwise run into the limit.
    bool const written = status->Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    // The old content must survive whole, so the file may not be cut or overwritten before the new
    // content is completely written.
    EXPECT_EQ(Saved(), before);
}

TEST_F(ModStatusTest, ListQueries)
{
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    status->SetFlagForThisModule("Forced", GAME_INSTALLED);
    status->SetFlagForThisModule("Free", GAME_DIRTY);
    BList<CFVModule> onlyForcedInstalled;
    onlyForcedInstalled.Add(Module("Forced", 1));
    onlyForcedInstalled.Add(Module("Other", 0));
    // Forced is installed, yet the answer is 0: a forced module does not count as a game, and
    // Other, the only free one here, is not installed.
    EXPECT_EQ(status->bOneGameIsInstalled(onlyForcedInstalled), 0);
    EXPECT_EQ(status->bAllForcedModuleIsInstalled(onlyForcedInstalled), 1);
    EXPECT_EQ(status->bAllGameIsInstalled(onlyForcedInstalled), 0);
    EXPECT_STREQ(status->pGetNotInstalled(onlyForcedInstalled)->GetModName(), "Other");

    BList<CFVModule> forcedMissing;
    forcedMissing.Add(Module("Free", 0));
    forcedMissing.Add(Module("ForcedMissing", 1));
    // Free alone would count, but the forced module beside it is missing, so the answer is still
    // 0. The list named fine below has both and gives 1.
    EXPECT_EQ(status->bOneGameIsInstalled(forcedMissing), 0);
    EXPECT_EQ(status->bAllForcedModuleIsInstalled(forcedMissing), 0);

    BList<CFVModule> fine;
    fine.Add(Module("Free", 0));
    fine.Add(Module("Forced", 1));
    EXPECT_EQ(status->bOneGameIsInstalled(fine), 1);
    // Free is GAME_DIRTY, not GAME_INSTALLED, and still is not reported as missing.
    EXPECT_EQ(status->pGetNotInstalled(fine), nullptr);
}

TEST_F(ModStatusTest, TwoThreadsShareTheTable)
{
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    auto work = [status](char const* prefix) {
        for (int i = 0; i < 100000; ++i) {
            // 97 is odd, so a name is read in one round and set in another: number 0 is read at i
            // = 0 and set at i = 97. Reads of new names insert as well, so both branches change
            // the table.
            std::string const name = std::string(prefix) + std::to_string(i % 97);
            if (i % 2)
                status->SetFlagForThisModule(name.c_str(), GAME_INSTALLED);
            else
                status->GetFlagForThisModule(name.c_str());
        }
    };
    std::thread first(work, "a");
    std::thread second(work, "b");
    first.join();
    second.join();
    std::vector<std::string> modules;
    status->GetModules(modules);
    // The prefixes keep the two threads' names apart, so 97 + 97 = 194 entries must be there.
    // Fewer would mean an insert was lost.
    EXPECT_EQ(modules.size(), 2u * 97u);
}
