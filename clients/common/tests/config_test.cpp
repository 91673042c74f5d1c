/*
 * Exercises the configuration tables that are filled from xrs files, using files written into a
 * temporary folder. A test puts its files in place, takes an unloaded copy of a table and calls a
 * getter, which loads the files on first need. Results are then checked in three places: the
 * getter's value, the captured log lines and the process-wide string list into which the main
 * table publishes the practice money. The order matters, because a loaded table keeps its values
 * and does not notice a file that changes later.
 */
#include "common/config/configmainxrs.h"
#include "common/config/languagesxrs.h"
#include "common/config/singlevaluexrs.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using common::ConfigMainXrs;

// Each table as it is before any load, copied once, so that every test
// starts from an unloaded copy of the process-wide table.
template<typename Table> Table const& Pristine()
{
    // The copy is taken at the first call for a table type, so nothing in the process may have
    // loaded the shared instance before that. Tests copy the result again, which keeps a load
    // inside the test's own object.
    static Table const pristine = Table::Instance();
    return pristine;
}

// The closing brace is appended directly, so the items must end with a newline of their own or the
// brace would land on the last item's line.
std::string Config(std::string const& items) { return "{ = Config\n" + items + "}\n"; }

// Gives a test the two files of the main table. Common() and Language() replace the whole file on
// each call, so all items of a file go into one string.
class ConfigTables : public TempFolder {
protected:
    void TearDown() override
    {
        // The string list outlives the fixture, and loading a main table writes to it. Without
        // this, the practice money of one test would still be there in the next.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TempFolder::TearDown();
    }
    void Common(std::string const& items) { Put(At("install/xrs/config_common_main.xrs"), Config(items)); }
    void Language(std::string const& items) { Put(At("install/xrs/config_language_main.xrs"), Config(items)); }
    static std::string PracticeMoney()
    {
        return ResourceStrings::StringListManager::GetSharedInstance().GetString(
            "CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY", "");
    }
};

} // namespace

TEST_F(ConfigTables, WithoutFilesTheInitialValuesStandAndEveryCallRetries)
{
    // This test writes no file before the first getters, so the values below can come from nothing
    // but the table's initial state.
    ConfigMainXrs table = Pristine<ConfigMainXrs>();
    ox::log::CaptureSink sink;
    EXPECT_TRUE(table.EnableFullscreen());
    EXPECT_EQ(table.GetMaxFavoriteGames(), 12);
    EXPECT_EQ(table.GetFlashGameTimeout(), 60);
    EXPECT_TRUE(table.PLXDefaultBuyIn() == xmoney(-1));
    EXPECT_TRUE(table.GetMiniCashierMinBuyChipsAmount() == xmoney("0.01"));
    EXPECT_EQ(table.GetCasinoPrefix(), "");
    EXPECT_TRUE(table.GetBannerSetOfDialogsOverlappingFlash().empty());
    EXPECT_EQ(table.GetLobbyClockFormat(), ConfigMainXrs::ClockFormat0);
    // Eight getters were called above and each one tried the load again, leaving one line apiece
    // for the common file. A table that remembered its failure would leave a single line.
    size_t failures = 0;
    for (auto const& line : sink.Lines())
        failures += line.find("ConfigXrs::Load(): Failed to load (xrs/config_common_main.xrs)") != std::string::npos;
    EXPECT_EQ(failures, 8u);

    // Once the file is there, the next call reads it.
    Common("CASINO_PREFIX = pre\n");
    EXPECT_EQ(table.GetCasinoPrefix(), "pre");
    // The file has no practice money item, yet the load publishes the initial amount. The language
    // file is still absent here, which does not stop the common one from counting.
    EXPECT_EQ(PracticeMoney(), "0");
}

TEST_F(ConfigTables, TheLanguageFileOverridesAndFlagsNumbersAndSetsRead)
{
    // The items mix flag spellings (yes, No, 1, true), unusable values and partly numeric ones.
    // Keys that appear again in the language file below show which of the two files wins.
    Common("CASINO_PREFIX = common\nCASINO_SHORTNAME = short\nUSE_LAUNCHER = yes\nSHOW_GAME_NAME_IN_HEADER = No\n"
           "KEYCODE_MANDATORY = 1\nFULL_SCREEN_ENABLED = maybe\nAVATAR_COUNT = 12abc\nNOTEWIRE_COUNT = abc\n"
           "PLX_PAGES_OPEN_IN_GIZMO = deposit, withdraw, help\nCASHIERTYPE = minicashier\nPLX_CLIENT = true\n"
           "INSTALLER_SKIP_USER_REGISTRATION = false\nSTARTUP_PRACTICE_MONEY = 12.50\n"
           "DIALOGS_OVERLAPPING_FLASH_BANNER = b, a, b\nLOBBY_CLOCK_FORMAT = 2\n");
    Language("CASINO_PREFIX = language\nREGISTRY_PATH = Software\\Casino\nPLX_PAGES_OPEN_IN_GIZMO = account\n"
             "STARTUP_PRACTICE_MONEY = 1000\nNOT_A_KEY = 1\n");
    ConfigMainXrs table = Pristine<ConfigMainXrs>();
    ox::log::CaptureSink sink;
    EXPECT_EQ(table.GetCasinoPrefix(), "language");
    EXPECT_EQ(table.GetCasinoShortname(), "short");
    EXPECT_EQ(table.GetRegistryPath(), "Software\\Casino");
    // The getter has just returned the language file's path, so this complaint stems from reading
    // the common file, where the key is absent. Being supplied later does not silence it.
    EXPECT_TRUE(sink.Contains("common.configmainxrs: ConfigXrs::Load: Unable to retrieve item(REGISTRY_PATH)"));
    EXPECT_TRUE(sink.Contains("ConfigXrs::Load: Unable to retrieve item(FULL_SCREEN_ENABLED)"));
    // Neither file has this key, and the log names the value that is used instead.
    EXPECT_TRUE(sink.Contains("Unable to retrieve item(MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT), defaulting to 0.01"));
    EXPECT_FALSE(sink.Contains("item(KEYCODE_VALIDATION)")); // silent
    EXPECT_FALSE(sink.Contains("item(CASINO_PREFIX)"));
    EXPECT_TRUE(table.UseLauncher());
    EXPECT_FALSE(table.ShowGameName());
    EXPECT_TRUE(table.IsKeyCodeMandatory());
    EXPECT_TRUE(table.EnableFullscreen()); // "maybe" leaves the initial value
    // The leading digits count and the rest is dropped: "12abc" gives 12.
    EXPECT_EQ(table.GetAvatarCount(), 12);
    EXPECT_EQ(table.GetNotewireMaxCount(), 50); // "abc" leaves the initial value
    EXPECT_TRUE(table.PLXOpenPageInGizmo("account"));
    EXPECT_FALSE(table.PLXOpenPageInGizmo("deposit")); // the language file's set replaced it
    // Page names are compared with their case.
    EXPECT_FALSE(table.PLXOpenPageInGizmo("Account"));
    EXPECT_TRUE(table.UseMiniCashier());
    EXPECT_TRUE(table.InstallerSkipUserRegistration());
    // The list "b, a, b" loses its blanks and its duplicate on the way into the set.
    EXPECT_EQ(table.GetBannerSetOfDialogsOverlappingFlash(), (std::set<std::string> { "a", "b" }));
    EXPECT_EQ(table.GetLobbyClockFormat(), ConfigMainXrs::ClockFormat2);
    // The common file's 12.50 is overridden both in the published text and in the typed amount
    // below, so the two stay in step.
    EXPECT_EQ(PracticeMoney(), "1000");
    EXPECT_TRUE(table.GetStartupPracticeMoney() == xmoney(1000));
}

TEST_F(ConfigTables, PracticeMoneyIsPublishedWithoutTrailingZeros)
{
    Common("STARTUP_PRACTICE_MONEY = 12.50\n");
    ConfigMainXrs table = Pristine<ConfigMainXrs>();
    ox::log::CaptureSink sink;
    // Called for its side effect: any getter triggers the load, and the load publishes the amount.
    // The sink has to exist by now to catch the message about the missing language file.
    table.UseLauncher();
    EXPECT_EQ(PracticeMoney(), "12.5");
    EXPECT_TRUE(sink.Contains("ConfigXrs::Load(): Failed to load (xrs/config_language_main.xrs)"));
}

TEST_F(ConfigTables, SingleValueTables)
{
    Put(At("install/xrs/config_currency_iso.xrs"), "{ = CurrencyIso\nCURRENCY_ISO = EUR\n}\n");
    Put(At("install/xrs/config_product_id.xrs"), "{ = ProductId\nPRODUCT_ID = first\n}\n");
    // The chunk is there but its item is not, which loads as an empty value with a log line,
    // unlike a missing file or chunk.
    Put(At("install/xrs/config_language_iso.xrs"), "{ = LanguageIso\n}\n");
    ox::log::CaptureSink sink;
    common::CurrencyIsoXrs currency = Pristine<common::CurrencyIsoXrs>();
    EXPECT_EQ(currency.GetCurrencyIso(), "EUR");
    common::ProductIdXrs product = Pristine<common::ProductIdXrs>();
    EXPECT_EQ(product.GetProductId(), "first");
    Put(At("install/xrs/config_product_id.xrs"), "{ = ProductId\nPRODUCT_ID = second\n}\n");
    // The file already says "second", but a loaded table answers from memory until Reload() is
    // called.
    EXPECT_EQ(product.GetProductId(), "first");
    product.Reload();
    EXPECT_EQ(product.GetProductId(), "second");

    common::LanguageIsoXrs language = Pristine<common::LanguageIsoXrs>();
    EXPECT_EQ(language.GetLanguageIso(), "");
    EXPECT_TRUE(sink.Contains("LanguageIsoXrs::Load: Unable to retrieve item(LANGUAGE_ISO)"));
    // An empty code is refused and does not count as a change. Below, the first "de" is a change,
    // while the repeated "de" is accepted but clears the changed flag again.
    EXPECT_FALSE(language.SetLanguageIso("", false));
    EXPECT_FALSE(language.IsLanguageChanged());
    EXPECT_TRUE(language.SetLanguageIso("de", false));
    EXPECT_TRUE(language.IsLanguageChanged());
    EXPECT_TRUE(language.SetLanguageIso("de", false));
    EXPECT_FALSE(language.IsLanguageChanged());
    EXPECT_FALSE(language.SetLanguageIso("", false));
    EXPECT_FALSE(language.IsLanguageChanged());

    // Saved into the user's copy, scrambled; a fresh table reads it back.
    EXPECT_TRUE(language.SetLanguageIso("fr", true));
    std::string const saved = Get(Relocated("xrs/config_language_iso.xrs"));
    EXPECT_EQ(xIsCrypt(saved.data(), static_cast<uint32_t>(saved.size())), 1);
    EXPECT_EQ(Get(At("install/xrs/config_language_iso.xrs")), "{ = LanguageIso\n}\n"); // never the installation's
    // A new unloaded copy has no memory of "fr", so the value must have travelled through the
    // saved file and been unscrambled.
    common::LanguageIsoXrs fresh = Pristine<common::LanguageIsoXrs>();
    EXPECT_EQ(fresh.GetLanguageIso(), "fr");

    sink.Clear();
    std::filesystem::remove(At("install/xrs/config_currency_iso.xrs"));
    common::CurrencyIsoXrs missing = Pristine<common::CurrencyIsoXrs>();
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(sink.Contains("CurrencyIsoXrs::Load(): Failed to load (xrs/config_currency_iso.xrs)"));
    // Now the file can be read but holds a chunk of another name, so Load() fails at a later step
    // and logs a different message.
    Put(At("install/xrs/config_currency_iso.xrs"), "{ = Other\n}\n");
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(sink.Contains("CurrencyIsoXrs::Load: unable to enter chunk (CurrencyIso)"));
}

TEST_F(ConfigTables, LanguageList)
{
    // Covers a repeated name (english), a repeated code (de), an entry without a code (lonely) and
    // an item of another kind (Other). The last two leave nothing in the list.
    Put(At("install/xrs/config_languages.xrs"),
        "{ = Languages\nLanguage = english, en\nLanguage = deutsch, de\n"
        "Language = english, xx\nLanguage = Zulu, zu\nLanguage = lonely\n"
        "Language = austrian, de\nOther = x, y\n}\n");
    common::LanguagesXrs languages = Pristine<common::LanguagesXrs>();
    // The order is by character value and not by the file, so the capital in "Zulu" puts it ahead
    // of the lower-case names.
    EXPECT_EQ(languages.GetLanguages(), (std::vector<std::string> { "Zulu", "austrian", "deutsch", "english" }));
    EXPECT_EQ(languages.GetIsoLanguage("english"), "en");
    // Two names share "de", and the one listed first in the file, deutsch, is not the one
    // returned.
    EXPECT_EQ(languages.GetLanguage("de"), "austrian");
    // The second english entry was dropped whole: the name keeps "en", and "xx" leads nowhere.
    EXPECT_EQ(languages.GetLanguage("xx"), "");
    EXPECT_EQ(languages.GetIsoLanguage("klingon"), "");
}
