/*
 * Checks how the downloader turns requested module names, stored module statuses and the files on
 * disk into download units, and how units and the queue treat repeated, null or unknown entries.
 * An access class puts the module handler, the server map check and the game catalogue into the
 * downloader itself and then runs its ordering and unit set-up steps directly. The fixture has to
 * write the catalogue, the order file, the published map and the installed files before that
 * loading starts. Downloader and CKCBLModStatus are shared by the whole process, so the planning
 * test resets both before each of its cases.
 */
#include "downloaderfixture.h"

#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/games.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/config/singlevaluexrs.h"
#include "groundwork/kcbl/kcbl.h"

#include <map>

namespace fs = std::filesystem;
using namespace downloadertest;

namespace common {

// Reaches the planning of a downloader without a validation thread.
class DownloaderPlanningAccess {
public:
    // Fills the downloader's own members in the order they depend on each other: CheckFile works
    // on the handler that ReadGames is given later. Returns false when the map check fails or when
    // ReadGames returns 0, so a caller must not plan after a false result.
    static bool Load(Downloader& downloader)
    {
        downloader.m_moduleHandler = std::make_unique<CFVModuleHandler>();
        downloader.m_check = std::make_unique<CServerListCheck>();
        CKCBL document;
        if (!downloader.m_check->CheckFile("srvmap.lst", document, *downloader.m_moduleHandler))
            return false;
        downloader.m_catalogue = std::make_unique<CGames>(LanguageIsoXrs::Instance().GetLanguageIso());
        return downloader.m_catalogue->ReadGames(downloader.m_moduleHandler.get(), 1) != 0;
    }
    // Returns a reference to the downloader's own unit list, not a copy. Read it before the
    // downloader is reset or planned again.
    static std::vector<Downloader::DownloadUnit> const& Plan(
        Downloader& downloader, std::vector<std::string> const& names, bool installRequested)
    {
        // All five inputs are written on each call, so nothing set by an earlier plan can leak
        // into this one.
        downloader.m_requestedNames = names;
        downloader.m_includeMandatory = false;
        downloader.m_includeOptional = false;
        downloader.m_installRequested = installRequested;
        downloader.m_catalogueOrder = true;
        // The order has to be settled first, since the units are compared in sequence by the test
        // below.
        downloader.OrderModulesToValidate();
        downloader.SetupDownloadUnits();
        return downloader.m_units;
    }
};

} // namespace common

namespace {

using Access = common::DownloaderPlanningAccess;
using Unit = common::Downloader::DownloadUnit;
using Info = common::Downloader::ModuleInfo;

// One module per stored status, with files on disk as named:
// "Dirty" has one current file, one changed, one missing and one that is a
// folder (its CRC cannot be read); "Gone" is dirty with nothing on disk.
class PlanningTest : public DownloaderTest {
protected:
    void SetUp() override
    {
        DownloaderTest::SetUp();
        // A skip raised in the base SetUp only returns from that function. Without this check the
        // code below would go on writing files for a test that will not run.
        if (IsSkipped())
            return;
        // The number is the stored status. Dirty and Gone share status 2 and differ only in what
        // is on disk, so any difference between their plans comes from the files.
        Catalogue({ { "Fresh", 0 }, { "Current", 1 }, { "Dirty", 2 }, { "Gone", 2 }, { "Pending", 3 },
            { "Updating", 4 }, { "Odd", 7 } });
        // The two lists disagree on purpose: Updating stands after Dirty in GameOrder but before
        // it in DownloadOrder. The expected plan has Updating first, which shows that
        // DownloadOrder decides. Current is left out of DownloadOrder.
        Put(At("install/xrs/config_game_order.xrs"),
            "{ = GameOrder\n Category = ALL\n Game = Fresh\n Game = Current\n Game = Dirty\n Game = Gone\n"
            " Game = Pending\n Game = Updating\n Game = Odd\n}\n"
            "{ = DownloadOrder\n Game = Odd\n Game = Pending\n Game = Gone\n Game = Updating\n Game = Fresh\n"
            " Game = Dirty\n}\n");
        Publish({ { "Fresh", { { "fresh.dll", "fresh" } } }, { "Current", { { "current.dll", "current" } } },
            { "Dirty", { { "same.dll", "same" }, { "changed.dll", "new" }, { "missing.dll", "m" }, { "folder.dll", "f" } } },
            { "Gone", { { "gone.dll", "gone" } } }, { "Pending", { { "pending.dll", "p" } } },
            { "Updating", { { "updating.dll", "u2" } } }, { "Odd", { { "odd.dll", "o" } } } });
        // Whether a file counts as current depends on its content matching the published one:
        // "current" and "same" match, while "old" differs from "new" and "u1" from "u2". Fresh,
        // Gone, Pending and Odd get no file at all.
        Put(At("install/current.dll"), "current");
        Put(At("install/same.dll"), "same");
        Put(At("install/changed.dll"), "old");
        // A folder takes the place of the published file folder.dll. The expected plan for Dirty
        // names changed.dll and missing.dll but not this one.
        fs::create_directories(At("install/folder.dll"));
        Put(At("install/updating.dll"), "u1");
    }

    // Writes each unit as name, colon, action, then a comma before each file name, for example
    // "Updating:2,updating.dll ". The closing space matters: a search for "Gone:1 " cannot match a
    // unit that carries files.
    static std::string Describe(std::vector<Unit> const& units)
    {
        std::string text;
        for (Unit const& unit : units) {
            text += std::string(unit.GetModule()->GetModName()) + ":" + std::to_string(unit.GetAction());
            for (SFVersionDownloadItem const* item : unit.GetDownloadFiles())
                text += std::string(",") + item->GetNormalFileName();
            text += " ";
        }
        return text;
    }
};

} // namespace

TEST_F(PlanningTest, PlansEachModuleByItsStoredStatusAndItsFilesOnDisk)
{
    // infos holds only the modules whose status is checked in that case. The second case lists
    // just the three that an install request moves from NotInstalled to InstallPending.
    struct Case {
        bool installRequested;
        std::string units;
        std::map<std::string, Info::Status> infos;
    };
    std::vector<std::string> const all = { "Fresh", "Current", "Dirty", "Gone", "Pending", "Updating", "Odd" };
    for (Case const& expected : std::vector<Case> {
             { false, "Updating:2,updating.dll Dirty:2,changed.dll,missing.dll Odd:0 ",
                 { { "Fresh", Info::NotInstalled }, { "Current", Info::Installed }, { "Dirty", Info::UpdatePending },
                     { "Gone", Info::NotInstalled }, { "Pending", Info::NotInstalled },
                     { "Updating", Info::UpdatePending } } },
             { true,
                 "Updating:2,updating.dll Dirty:2,changed.dll,missing.dll Odd:0 Pending:1 Gone:1 Fresh:1 ",
                 { { "Fresh", Info::InstallPending }, { "Gone", Info::InstallPending },
                     { "Pending", Info::InstallPending } } } }) {
        // Planning changes stored state, for instance Gone ends up as uninstalled. Without both
        // resets the second case would start from the results of the first.
        common::Downloader::ResetForTesting();
        CKCBLModStatus::ResetForTesting();
        common::Downloader& downloader = common::Downloader::Instance();
        ASSERT_TRUE(Access::Load(downloader));
        std::vector<Unit> const& units = Access::Plan(downloader, all, expected.installRequested);
        if (expected.installRequested) {
            // Installs keep no defined order among other non-upgrades: compare as sets after the upgrades.
            std::string const described = Describe(units);
            // rfind with position 0 can only match at the very start, so this is a prefix test:
            // the two upgrades must come first and in this order.
            EXPECT_EQ(described.rfind("Updating:2,updating.dll Dirty:2,changed.dll,missing.dll ", 0), 0u) << described;
            for (char const* unit : { "Odd:0 ", "Pending:1 ", "Gone:1 ", "Fresh:1 " })
                EXPECT_NE(described.find(unit), std::string::npos) << described;
            // Seven names give six units, because Current is up to date and gets none.
            EXPECT_EQ(units.size(), 6u);
        } else {
            EXPECT_EQ(Describe(units), expected.units);
        }
        for (auto const& [name, status] : expected.infos) {
            // This has to be an ASSERT, as the next line dereferences the pointer.
            ASSERT_NE(downloader.GetModuleInfo(name), nullptr) << name;
            EXPECT_EQ(downloader.GetModuleInfo(name)->GetStatus(), status) << name << " " << expected.installRequested;
        }
        // Dirty with nothing on disk is stored as not installed.
        EXPECT_EQ(Status("Gone"), GAME_UNINSTALLED);
        // Odd does get a unit with action 0 in both cases, yet no module info exists for it.
        EXPECT_EQ(downloader.GetModuleInfo("Odd"), nullptr);
    }
}

TEST_F(PlanningTest, UnitsQueuesAndPrioritiesKeepTheirRules)
{
    GamestxtCFVModule module;
    module.SetModName("M");
    SFVersionDownloadItem first;
    first.SetNormalFileName("a.dll");
    SFVersionDownloadItem second;
    second.SetNormalFileName("a.dll");
    Unit unit(&module);
    // Four calls leave two entries: the repeated pointer and the null are dropped, while a
    // different item with the same file name is kept. Duplicates are therefore recognised by
    // address, not by name.
    unit.AddDownloadFile(&first);
    unit.AddDownloadFile(&first);
    unit.AddDownloadFile(nullptr);
    unit.AddDownloadFile(&second);
    ASSERT_EQ(unit.GetDownloadFiles().size(), 2u);
    // Removal goes by name but takes out only the first match, so the second "a.dll" survives. A
    // name that is not in the list changes nothing.
    unit.RemoveFile("a.dll");
    ASSERT_EQ(unit.GetDownloadFiles().size(), 1u);
    EXPECT_EQ(unit.GetDownloadFiles().front(), &second);
    unit.RemoveFile("b.dll");
    EXPECT_EQ(unit.GetDownloadFiles().size(), 1u);
    // One side still holds a file and the other holds none, so equality looks at the module and
    // not at the file list.
    EXPECT_TRUE(unit == Unit(&module));

    common::Downloader& downloader = common::Downloader::Instance();
    ASSERT_TRUE(downloader.Init());
    EXPECT_TRUE(downloader.AddInstalledModule("Current"));
    EXPECT_FALSE(downloader.AddInstalledModule("Current"));
    EXPECT_TRUE(downloader.AddNotInstalledModule("Fresh"));
    // A name the downloader does not know is refused, while Current is accepted. Neither call
    // starts a run, as the IsActive check shows.
    EXPECT_FALSE(downloader.PrioritizeModuleDownload("Nobody", true));
    EXPECT_TRUE(downloader.PrioritizeModuleDownload("Current", true));
    EXPECT_FALSE(downloader.IsActive());

    // A queued name is queued once; a run starts and waits for the file map.
    msgcoord::Coordinator::Instance().ProcessQueue();
    ForgetRun();
    EXPECT_TRUE(downloader.QueueModule("Fresh"));
    EXPECT_TRUE(downloader.IsWaitingForFilemap());
    EXPECT_TRUE(downloader.QueueModule("Fresh"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    // Both QueueModule calls returned true, so only the single status message reveals that the
    // second one added nothing.
    EXPECT_EQ(m_messages.Count("Downloader.StatusChanged Fresh"), 1u);
    EXPECT_EQ(downloader.GetModuleInfo("Fresh")->GetStatus(), Info::InstallPending);

    // An installed module is not installed again; its info follows the stored status.
    EXPECT_FALSE(downloader.InstallModule("Current", true));
    EXPECT_EQ(downloader.GetModuleInfo("Current")->GetStatus(), Info::Installed);
}
