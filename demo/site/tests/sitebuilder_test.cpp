#include "sitebuilder.h"

#include "casino_test_paths.h"
#include "common/clientupdate/countrylist.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/serverlistcheck.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/file/programfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// demo/site and demo/seed beside this test's folder.
fs::path const kSite = fs::path(CASINO_TEST_DATA_DIR).parent_path().parent_path();
// The seed sits beside demo/site, so it is reached through the parent folder.
fs::path const kSeed = kSite.parent_path() / "seed";

class SiteBuilderTest : public TempFolder {
protected:
    // The program folder and the country list are state of the whole process, so they are put back
    // before the next test runs.
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        CCountryList::DumpList();
        TempFolder::TearDown();
    }
    // Only the source differs between tests; programs and output lie in the test's own folder, and
    // the seed is the real one.
    SiteBuilder::Settings Settings(std::string const& source) const
    {
        SiteBuilder::Settings settings;
        settings.source = source;
        settings.seed = kSeed.string();
        settings.programs = At("bin");
        settings.out = At("out");
        settings.port = 18123;
        return settings;
    }

    // The programs as a build lays them out: programs in bin/, shared libraries in lib/ beside it.
    void PutPrograms()
    {
        // Each file's content names the file, so a later comparison shows that the right one was
        // copied.
        for (char const* program : { "setupdesk", "patchrunner", "casino" })
            Put(At(std::string("bin/") + program), std::string("program ") + program);
        for (char const* library : { "libraiseguard.so", "libbridgecalls.so" })
            Put(At(std::string("lib/") + library), std::string("program ") + library);
    }

    HostGlobals m_globals;
};

} // namespace

TEST_F(SiteBuilderTest, TheDemoSitePassesTheClientsOwnChecks)
{
    PutPrograms();
    SiteBuilder builder(Settings(kSite.string()));
    ASSERT_TRUE(builder.Build());
    EXPECT_EQ(Get(At("out/install/setupdesk")), "program setupdesk");
    EXPECT_EQ(Get(At("out/install/libbridgecalls.so")), "program libbridgecalls.so") << "from the build's lib/";
    EXPECT_TRUE(fs::is_symlink(At("out/lib")));
    EXPECT_TRUE(fs::equivalent(At("out/lib"), At("lib"))) << "the programs' libraries one folder over";
    // The mask leaves just the permission bits, which must be exactly read and write for the
    // owner.
    EXPECT_EQ(fs::status(At("out/keys/private.pem")).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(Get(At("out/install/xrs/config_filemap.xrs")).find("127.0.0.1, 18123,"), std::string::npos);
    EXPECT_TRUE(fs::exists(At("out/install/xrs/config_common_main.xrs"))) << "the seed is copied";
    EXPECT_FALSE(fs::exists(At("out/install/gfx/make-installer-gfx.sh"))) << "its scripts are not";

    // The installation's key trusts the list, and every packed file has the digest the list gives.
    platform::SetProgramFolderForTesting(At("out/install"));
    CServerListCheck check;
    CKCBL document;
    CFVModuleHandler list;
    ASSERT_TRUE(check.CheckFile(At("out/site/srvmap.lst").c_str(), document, list));
    // A lower bound, so adding a demo game doesn't break the test.
    EXPECT_GE(list.GetNumModules(), 6) << "Main, Installer and the four demo modules";
    std::istringstream lines(Get(At("out/site/srvmap.lst")));
    int packed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(" SHA256 = ", 0) != 0)
            continue;
        // The prefix is 10 characters long. In " SHA256 = casino.rpk, ..." the comma is at index
        // 20, which leaves the 10 characters of "casino.rpk".
        std::string const name = line.substr(10, line.find(',') - 10);
        std::string const path = At("out/site/files/" + name);
        // The list also has digests of the unpacked files, which don't lie under site/files; those
        // names are passed over here.
        if (!fs::exists(path))
            continue;
        ++packed;
        EXPECT_TRUE(check.FileMatches(name.c_str(), path.c_str())) << name;
    }
    // Without this count the loop would pass even if it had found no file to check.
    EXPECT_GE(packed, 4);

    // Every package's download brings the casino program: a file of Main, packed and signed like the games.
    ASSERT_TRUE(list.FindModule("Main"));
    std::vector<std::string> mainFiles;
    for (list.NormalFile_First(); list.NormalFile_Exists(); list.NormalFile_Next())
        if (list.NormalFile_Fetch())
            mainFiles.emplace_back(list.NormalFile_GetNormalName());
    EXPECT_EQ(mainFiles, std::vector<std::string> { "casino" });
    // Main is packed as rpk, a plain copy, so the download equals the program byte for byte.
    EXPECT_EQ(Get(At("out/site/files/casino.rpk")), "program casino");
    EXPECT_TRUE(check.FileMatches("casino", At("out/install/casino").c_str())) << "the seed's copy is the download's";

    // The country list reads as the client's cache, the hidden entry flagged.
    std::string const countries = Get(At("out/site/countries.lst"));
    ASSERT_TRUE(CCountryList::LoadFromBuffer(reinterpret_cast<uint8_t const*>(countries.data()), countries.size()));
    EXPECT_GE(CCountryList::NumberOfCountries(), 2);
    // Two letters and the closing zero.
    char iso[3] = {};
    EXPECT_TRUE(CCountryList::GetISOCode("Sweden", iso));
    EXPECT_STREQ(iso, "SE");
}

TEST_F(SiteBuilderTest, ABrokenGameFolderFailsTheBuild)
{
    struct Case {
        char const* name;
        std::string moduleText; // empty: no module.txt
    };
    Case const cases[] = {
        { "no module.txt", "" },
        { "unknown packing", "packing = arj\n" },
        { "unknown key", "packing = rpk\ncolour = red\n" },
        { "line without a key", "packing = rpk\njust words\n" },
        { "delta of a file the game lacks", "packing = rpk\ndelta = xrs/missing.xrs\n" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array is the case's index, so each case gets its own
        // folder, source-0 to source-4.
        std::string const source = At(std::string("source-") + std::to_string(&c - cases));
        Put(source + "/games/Dice/xrs/game_dice.xrs", "{ = Game\n}\n");
        if (!c.moduleText.empty())
            Put(source + "/games/Dice/module.txt", c.moduleText);
        SiteBuilder builder(Settings(source));
        EXPECT_FALSE(builder.Build());
    }
    // The folder is never created, so listing its games fails at once.
    SiteBuilder empty(Settings(At("nothing")));
    EXPECT_FALSE(empty.Build()) << "a source without games";
}

TEST_F(SiteBuilderTest, AProgramNotBuiltFailsTheBuild)
{
    // A seed without the casino program would pass for a build that has none, and a site without it
    // could not bring it back after the installer deleted it.
    for (char const* missing : { "casino", "patchrunner", "lib/libraiseguard.so" }) {
        SCOPED_TRACE(missing);
        // Both folders are rebuilt in each round, so exactly one program is missing at a time. A
        // missing casino already stops the reading of the modules, while the other two are noticed
        // when the installation is put together.
        fs::remove_all(At("bin"));
        fs::remove_all(At("lib"));
        PutPrograms();
        // A name without a slash belongs in bin/; the library's entry already carries its folder.
        fs::remove(At(std::string(missing).find('/') == std::string::npos ? std::string("bin/") + missing : missing));
        SiteBuilder builder(Settings(kSite.string()));
        EXPECT_FALSE(builder.Build());
    }
}
