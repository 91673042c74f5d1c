#include "common/config/configmainxrs.h"
#include "common/player/keycode.h"

#include "groundwork/testing/tempfolder.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using common::ConfigMainXrs;
using common::KeyCode;

// The configuration table before anything loaded it, taken before the tests
// run, so that each test loads its own settings into the process's table.
ConfigMainXrs const s_unloaded = ConfigMainXrs::Instance();

// Current-form codes: casino DIDIRU (and OTHER), visitor id 0x123456789ABCDE,
// campaign "summer.sale"; and DIDIRU without a visitor id, campaign "spring".
std::string const kCode = "3GPAD2LZ89SWBV2FNJYZBK48T92V2XPTZL";
std::string const kOtherCasino = "44L44NZ89SWBV2FNJYZBK48T92V2XPTZT";
std::string const kNoVisitor = "3GPAD2LZ52K6EFQZV";

class KeyCodeTest : public TempFolder {
protected:
    void TearDown() override
    {
        ConfigMainXrs::Instance() = s_unloaded;
        TempFolder::TearDown();
    }
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\nCASINO_PREFIX = DIDIRU\n" + items + "}\n");
        ConfigMainXrs::Instance() = s_unloaded;
    }
    std::string Stored() const { return Get(Relocated("cam.cas")); }
    static std::string Block(std::string const& code) { return code + std::string(100 - code.size(), '\0'); }
    static std::string Code(KeyCode const& key)
    {
        std::string code = "<none>";
        key.GetKeyCode(code);
        return code;
    }
};

} // namespace

TEST_F(KeyCodeTest, WithoutAFileTheCodeIsBlankUnlessItIsMandatory)
{
    Configure("KEYCODE_MANDATORY = 0\n");
    KeyCode optional;
    EXPECT_TRUE(optional.Init());
    EXPECT_EQ(Code(optional), std::string(100, ' '));
    EXPECT_FALSE(std::filesystem::exists(Relocated("cam.cas")));

    Configure("KEYCODE_MANDATORY = 1\n");
    KeyCode mandatory;
    EXPECT_TRUE(mandatory.Init());
    std::string untouched = "kept";
    EXPECT_FALSE(mandatory.GetKeyCode(untouched));
    EXPECT_FALSE(mandatory.GetCampaignCode(untouched));
    EXPECT_FALSE(mandatory.GetVisitorId(untouched));
    EXPECT_EQ(untouched, "kept");
}

TEST_F(KeyCodeTest, WithoutValidationAnyTextIsTakenInUpperCaseCutTo100AndReadBack)
{
    Configure("KEYCODE_VALIDATION = 0\nKEYCODE_MANDATORY = 1\n");
    KeyCode key;
    key.Init();
    EXPECT_TRUE(key.SetKeyCode("abc-12"));
    EXPECT_EQ(Code(key), "ABC-12");
    EXPECT_EQ(Stored(), Block("ABC-12"));
    std::string campaign;
    EXPECT_TRUE(key.GetCampaignCode(campaign));
    EXPECT_EQ(campaign, "ABC-12"); // the decoder finds none: the whole code
    KeyCode again;
    again.Init();
    EXPECT_EQ(Code(again), "ABC-12");

    std::string const longer = std::string(99, 'q') + "xyz";
    EXPECT_TRUE(key.SetKeyCode(longer));
    EXPECT_EQ(Code(key), std::string(99, 'Q') + "X");
    EXPECT_EQ(Stored(), std::string(99, 'Q') + "X"); // 100 bytes, no terminator
    KeyCode full;
    full.Init();
    EXPECT_EQ(Code(full), std::string(99, 'Q') + "X");
}

TEST_F(KeyCodeTest, WithValidationOnlyCodesOfTheCasinoOrTheBypassCodeAreTaken)
{
    Configure("KEYCODE_BACKDOOR = Open-Sesame\n");
    KeyCode key;
    key.Init();
    std::string lower = kCode;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(key.SetKeyCode(lower));
    EXPECT_EQ(Code(key), kCode);
    EXPECT_EQ(Stored(), Block(kCode));
    std::string campaign;
    std::string visitor;
    EXPECT_TRUE(key.GetCampaignCode(campaign));
    EXPECT_TRUE(key.GetVisitorId(visitor));
    EXPECT_EQ(campaign, "summer.sale");
    EXPECT_EQ(visitor, "56789ABCDE");

    // Refused codes leave the code and the file as they were.
    for (std::string const& refused : { kOtherCasino, std::string("NOT A CODE"), kCode.substr(1), std::string() }) {
        EXPECT_FALSE(key.SetKeyCode(refused)) << refused;
        EXPECT_EQ(Code(key), kCode) << refused;
        EXPECT_EQ(Stored(), Block(kCode)) << refused;
    }

    EXPECT_TRUE(key.SetKeyCode(kNoVisitor));
    EXPECT_TRUE(key.GetVisitorId(visitor));
    EXPECT_EQ(visitor, "");
    EXPECT_TRUE(key.GetCampaignCode(campaign));
    EXPECT_EQ(campaign, "spring");

    // The bypass code as typed, in any case; stored in upper case; it carries no campaign.
    EXPECT_TRUE(key.SetKeyCode("oPEN-sESAME"));
    EXPECT_EQ(Code(key), "OPEN-SESAME");
    EXPECT_FALSE(key.GetCampaignCode(campaign));
    EXPECT_FALSE(key.SetKeyCode("OPEN-SESAME!"));
}
