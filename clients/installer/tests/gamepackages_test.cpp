/*
 * Small package files are written into a temporary folder, loaded with GamePackages::Init, and the
 * module lists that come back are compared; for files that cannot be read, the log line and an
 * empty result are checked instead. Packages are asked for by their display text while the file
 * holds only the string key, so the fixture fills the shared string manager before a test runs.
 * Both tests walk a table and build a fresh GamePackages for each row. Init is given "de"
 * throughout, and each expected mandatory list ends in Lang_de.
 */
#include "installer/presentation/gamepackages.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

class GamePackagesFile : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        // The string manager is shared by the whole process, so whatever an earlier test left in
        // it goes before the strings of this fixture come in.
        strings.Clear();
        strings.SetString("PKG_CARDS", "Cards", "");
        strings.SetString("PKG_SLOTS", "Slots", "");
        // The same display text as PKG_CARDS, needed by the row in which two packages answer to
        // "Cards".
        strings.SetString("PKG_TWIN", "Cards", "");
    }
    void TearDown() override
    {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TempFolder::TearDown();
    }
    HostGlobals m_globals;
};

} // namespace

TEST_F(GamePackagesFile, ModulesOncePerPackageWithTheMandatoryOnesAfterThem)
{
    struct Case {
        char const* title;
        std::string file;
        // The display name handed to GetModules, such as "Cards", and not the key PKG_CARDS.
        char const* asked;
        bool withMandatory;
        Names expected;
        // Holds whatever name is asked for; Lang_de is in it even when the file has no Mandatory
        // chunk.
        Names mandatory;
    };
    // The second row traced: the package gives Poker and Sounds, the mandatory list is Lobby,
    // Sounds, Lang_de. Sounds is already there, so only Lobby and Lang_de are appended.
    Case const cases[] = {
        { "a module listed twice is kept once",
            "{ = GamePackages\n{ = GamePackage, PKG_CARDS\nModule = Poker\nModule = Poker\nModule = Jack\n}\n}\n",
            "Cards", false, { "Poker", "Jack" }, { "Lang_de" } },
        { "a mandatory module the package lists stays at the package's place",
            "{ = GamePackages\n{ = Mandatory\nModule = Lobby\nModule = Sounds\nModule = Lobby\n}\n"
            "{ = GamePackage, PKG_CARDS\nModule = Poker\nModule = Sounds\n}\n}\n",
            "Cards", true, { "Poker", "Sounds", "Lobby", "Lang_de" }, { "Lobby", "Sounds", "Lang_de" } },
        { "an unknown name gives nothing, also with the mandatory modules",
            "{ = GamePackages\n{ = Mandatory\nModule = Lobby\n}\n{ = GamePackage, PKG_CARDS\nModule = Poker\n}\n}\n",
            "Poker", true, {}, { "Lobby", "Lang_de" } },
        { "two packages of one display name: the first",
            "{ = GamePackages\n{ = GamePackage, PKG_CARDS\nModule = Poker\n}\n"
            "{ = GamePackage, PKG_TWIN\nModule = Other\n}\n}\n",
            "Cards", true, { "Poker", "Lang_de" }, { "Lang_de" } },
        { "packages before the mandatory chunk, other items and wrong case skipped",
            "Note = 1\n{ = GamePackages\n{ = GamePackage, PKG_SLOTS\nModule = Reels\nmodule = Lower\n}\n"
            "Other = x\n{ = gamepackage, PKG_CARDS\nModule = Hidden\n}\n{ = Mandatory\nModule = Lobby\n}\n}\n",
            "Slots", true, { "Reels", "Lobby", "Lang_de" }, { "Lobby", "Lang_de" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Put("xrs/packages.xrs", c.file);
        installer::GamePackages packages;
        ASSERT_TRUE(packages.Init("xrs/packages.xrs", "de"));
        EXPECT_EQ(packages.GetMandatoryModules(), c.mandatory);
        EXPECT_EQ(packages.GetModules(c.asked, c.withMandatory), c.expected);
    }
}

TEST_F(GamePackagesFile, UnreadableFilesFailWithTheirLine)
{
    struct Case {
        char const* title;
        std::string file; // empty: no file
        char const* logged;
    };
    Case const cases[] = {
        { "no file", "", "installer.gamepackages: Init: Could not load file xrs/packages.xrs" },
        { "no chunk GamePackages", "{ = Packages\n}\n", "Init: Could not enter chunk \"GamePackages\"" },
        { "the chunk name in another case", "{ = gamepackages\n}\n", "Init: Could not enter chunk \"GamePackages\"" },
        { "a mandatory module without a name", "{ = GamePackages\n{ = Mandatory\nModule\n}\n}\n",
            "Init(): Failed to read module name" },
        { "a package without its name key", "{ = GamePackages\n{ = GamePackage\nModule = A\n}\n}\n",
            "GamePackage::Init: Failed to read package name" },
        { "a package module without a name", "{ = GamePackages\n{ = GamePackage, PKG_CARDS\nModule\n}\n}\n",
            "GamePackage::Init: Failed to read module name" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // Removes the file of the row before, so that an empty text really means no file, wherever
        // that row stands in the table.
        std::filesystem::remove_all("xrs");
        if (!c.file.empty())
            Put("xrs/packages.xrs", c.file);
        installer::GamePackages packages;
        ox::log::CaptureSink sink;
        EXPECT_FALSE(packages.Init("xrs/packages.xrs", "de"));
        EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
        // After a failed Init there is nothing to hand out: even with the mandatory modules asked
        // for, not so much as Lang_de comes back.
        EXPECT_TRUE(packages.GetModules("Cards", true).empty());
    }
}
