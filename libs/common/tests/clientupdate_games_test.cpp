/*
 * Checks how the game catalogue is put together from text files and, if given, a module list. Game
 * chunks are read first; the order file then gives category, index and download place, and games
 * without a place in the order or with a clashing identity drop out. With a module list, the
 * status table also limits the games, and the list supplies descriptions and download items. The
 * status table and the string table are shared by the whole process, so the fixture resets them
 * around each test.
 */
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/games.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class GamesTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // Clears what an earlier test may have left, since flags in this table decide which games
        // stay.
        CKCBLModStatus::ResetForTesting();
    }
    void TearDown() override
    {
        CKCBLModStatus::ResetForTesting();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TempFolder::TearDown();
    }

    static std::vector<std::string> Names(CGames& games)
    {
        std::vector<std::string> names;
        for (GamestxtCFVModule* game : games.GetGames())
            names.push_back(game->GetModName());
        return names;
    }
};

// Six chunks, each with its own purpose: Poker sets nearly every field, Holdem repeats its id and
// table type, Slots has an unknown game type, one name is too long, Unlisted is absent from the
// order, and Install is treated specially when a module list is given.
std::string const kGames = R"(
{ = Game
 Description = "Poker game"
 name = Poker
 id = 7
 tabletype = 3
 module = poker.dll
 Showname = SHOW_POKER
 ShowInPracticeMode = NO
 gametype = TABLEGAME
 seats = 6
 GameMenuClickDontUseJoinTable = YES
 { = game_selection
  { = multiplay_view
   join_resource = a.xrs, JOIN
   preview_resource = only-one
  }
 }
 { = game_preview
  promo_image1 = promo.png, 1, 2, 3, 4
  promo_text = UNKNOWN_KEY
 }
 { = flash
  background = 255, 0, 0, 255
  size = 800, 600
 }
}
{ = Game
 name = Holdem
 id = 7
 tabletype = 3
 Showname = "Plain name"
}
{ = Game
 name = Slots
 gametype = WHEEL
}
{ = Game
 name = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
 id = 99
}
{ = Game
 name = Unlisted
}
{ = Game
 name = Install
 Description = "Kept"
}
)";

// Slots stands before the first Category and is not counted there; Nowhere is no known game and
// takes no number. The rest count on across both chunks: Poker 1, Holdem 2, Slots 3, Poker 4,
// Install 5.
std::string const kOrder = R"(
{ = GameOrder
 Game = Slots
 Category = Cards
 Game = Poker
 Game = Nowhere
 Game = Holdem
}
{ = GameOrder
 Category = Machines
 Game = Slots
 Game = Poker
 Game = Install
}
{ = DownloadOrder
 Game = Holdem
 Game = Slots
}
{ = DownloadOrder
 Game = Poker
}
)";

} // namespace

TEST_F(GamesTest, BuildsTheCatalogueFromTheResourceFiles)
{
    ResourceStrings::StringListManager::GetSharedInstance().SetString("SHOW_POKER", "Poker Deluxe", "");
    Put(At("install/games.xrs"), kGames);
    Put(At("install/xrs/config_game_order.xrs"), kOrder);
    Put(At("install/xrs/config_jackpots.xrs"),
        "{ = Jackpots\n Jackpot = Slots, big, 1000\n Jackpot = Slots, short\n}\n");
    ox::log::CaptureSink sink;
    CGames games("en");
    EXPECT_EQ(games.ReadGames(nullptr, 0), 1);

    // Holdem and Poker share id and table type: of the two, Poker stood later
    // in the sorted order and stays. The 51-character name and the unlisted
    // game are gone; the language entry always stays. Games without a
    // DownloadOrder place come first.
    EXPECT_EQ(Names(games), (std::vector<std::string> { "Install", "Lang_en", "Poker", "Slots" }));
    EXPECT_EQ(games.Find("Holdem"), nullptr);
    EXPECT_STREQ(games.Find("Poker")->GetCategory(), "Machines");
    // The later mention wins: Poker was 1 under "Cards" and ends as 4 under "Machines". The order
    // list read next still keeps both mentions.
    EXPECT_EQ(games.Find("Poker")->GetGameIndex(), 4);
    EXPECT_EQ(games.GetGameOrder(), (std::vector<std::string> { "Poker", "Holdem", "Slots", "Poker", "Install" }));

    GamestxtCFVModule* slots = games.Find("Slots");
    ASSERT_NE(slots, nullptr);
    EXPECT_STREQ(slots->GetCategory(), "Machines");
    EXPECT_EQ(slots->GetGameIndex(), 3);
    // Slots is second in its DownloadOrder chunk. Places start again with each chunk: if they ran
    // on, Poker would get 3 and be sorted behind Slots.
    EXPECT_EQ(slots->GetOrder(), 2);
    EXPECT_EQ(slots->GetGameType(), GAMETYPE_NONE);
    EXPECT_TRUE(sink.Contains("GamestxtCFVModule::SetGameType() - Unsupported GameType!"));
    // The second jackpot line has no amount and is dropped, so only the complete one remains.
    ASSERT_EQ(slots->GetJackpots().size(), 1u);
    EXPECT_EQ(slots->GetJackpots()[0].second, "1000");
    // Slots doesn't set ShowInPracticeMode, so this is the default.
    EXPECT_TRUE(slots->get_show_in_practice_mode());
    EXPECT_STREQ(games.Find("Install")->GetModDesc(), "Kept");
}

TEST_F(GamesTest, ReadsEveryFieldOfAGameChunk)
{
    ResourceStrings::StringListManager::GetSharedInstance().SetString("SHOW_POKER", "Poker Deluxe", "");
    Put(At("install/games.xrs"), kGames);
    CGames games("en");
    // Reads the chunks alone, without ordering or removing clashes, so Holdem and Unlisted are
    // still there and no language entry is added.
    games.AddGameInfo("games.xrs", 0, 0);
    GamestxtCFVModule* poker = games.Find("Poker");
    ASSERT_NE(poker, nullptr);
    EXPECT_STREQ(poker->GetShowName(), "Poker Deluxe");
    // A key without an entry in the string table is shown as it stands, unlike SHOW_POKER, which
    // was resolved above.
    EXPECT_STREQ(poker->GetPromoText(), "UNKNOWN_KEY");
    EXPECT_STREQ(poker->GetModDesc(), "Poker game");
    EXPECT_STREQ(poker->GetDllmodule(), "poker.dll");
    EXPECT_FALSE(poker->get_show_in_practice_mode());
    EXPECT_EQ(poker->GetGameType(), GAMETYPE_TABLEGAME);
    EXPECT_EQ(poker->GetSeats(), 6);
    EXPECT_EQ(poker->GetGameMenuClickDontUseJoinTable(), 1);
    EXPECT_EQ(poker->GetMultiJoinRes(), (ResourcePair { "a.xrs", "JOIN" }));
    // preview_resource has one value where a pair is needed, which leaves the pair empty.
    EXPECT_EQ(poker->GetMultiPreviewRes(), ResourcePair());
    // The four numbers of promo_image1 fill the last four of the eight values, 4 to 7.
    EXPECT_EQ(poker->GetPromoClip1().values[4], 1);
    EXPECT_EQ(poker->GetPromoClip1().values[7], 4);
    ASSERT_TRUE(poker->IsFlashGame());
    // The file gives red, green, blue, alpha, while the number holds alpha on top: 255, 0, 0, 255
    // becomes 0xFF for alpha, 0xFF for red and zeros below.
    EXPECT_EQ(poker->GetFlashInfo().background, 0xFFFF0000u);
    EXPECT_EQ(poker->GetFlashInfo().height, 600);
    // The 51-character name is skipped, the 50-character one would not be.
    EXPECT_EQ(games.Find(std::string(51, 'A')), nullptr);
    // Six chunks less the one with the name that is too long.
    EXPECT_EQ(games.GetGames().GetCount(), 5u);
    EXPECT_STREQ(games.Find("Holdem")->GetShowName(), "Plain name");
    // Without a Showname the game's own name is used.
    EXPECT_STREQ(games.Find("Unlisted")->GetShowName(), "Unlisted");
}

TEST_F(GamesTest, AModuleListLimitsTheGamesAndGivesDownloadItems)
{
    // Only these two get a flag, which is what keeps them in the catalogue when a module list is
    // given.
    CKCBLModStatus::Instance()->SetFlagForThisModule("Poker", GAME_INSTALLED);
    CKCBLModStatus::Instance()->SetFlagForThisModule("Install", GAME_INSTALLED);
    Put(At("install/games.xrs"), kGames);
    Put(At("install/xrs/config_game_order.xrs"), "{ = GameOrder\n Category = c\n Game = Poker\n Game = Install\n}\n");
    CFVModuleHandler list;
    list.AddModule("Poker", "From list", "c", "modules/Poker.kpk", 500, 9, 1, 1);
    list.AddNormalFile("Poker", 1, "poker.dll", 1, 11, 1, 22, 1, "poker.dll.kpk", 1, 33, 1, 44);
    // Names a file that belongs to the module Shared, added further down; its details are taken
    // from there.
    list.AddIndirectFile("Poker", "shared.dll");
    list.AddModule("Install", "", "c", "modules/Install.kpk", 10, 0, 1, 0);
    list.AddNormalFile("Install", 1, "setup.exe", 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    list.AddModule("Shared", "", "c", nullptr, 0, 0, 2, 0);
    list.AddNormalFile("Shared", 1, "shared.dll", 1, 5, 1, 6, 1, "shared.kpk", 1, 7, 1, 8);
    CGames games("en");
    games.ReadGames(&list, 0);

    // Holdem and Slots are neither in the status table nor the language name.
    EXPECT_EQ(Names(games), (std::vector<std::string> { "Poker", "Install" }));
    GamestxtCFVModule* poker = games.Find("Poker");
    // The list's description replaces "Poker game" from the file.
    EXPECT_STREQ(poker->GetModDesc(), "From list");
    EXPECT_EQ(poker->GetModForceDownload(), 1);
    EXPECT_EQ(poker->GetModPackedFileSize(), 500);
    ASSERT_EQ(poker->downloadFiles.GetCount(), 1u);
    // The local name gets the "download\\" folder in front, while the remote name checked below
    // stays as listed.
    EXPECT_STREQ(poker->downloadFiles.Get(0)->GetDestinationPackedFileName(), "download\\poker.dll.kpk");
    EXPECT_EQ(poker->downloadFiles.Get(0)->packedFileSize, 44u);
    ASSERT_EQ(poker->indirectDownloadFiles.GetCount(), 1u);
    // The 7 comes from Shared's line for shared.dll, so the indirect file was traced to the module
    // that holds it.
    EXPECT_EQ(poker->indirectDownloadFiles.Get(0)->packedCRC, 7u);
    EXPECT_STREQ(poker->indirectDownloadFiles.Get(0)->GetRemotePackedFileName(), "shared.kpk");
    // "Install" keeps its own data and gets no download items.
    GamestxtCFVModule* install = games.Find("Install");
    EXPECT_STREQ(install->GetModDesc(), "Kept");
    EXPECT_EQ(install->downloadFiles.GetCount(), 0u);
}

TEST_F(GamesTest, MissingFilesAreSkipped)
{
    ox::log::CaptureSink sink;
    CGames games("de");
    // Missing files do not fail the call; what remains is the language entry, named after the
    // constructor's argument.
    EXPECT_EQ(games.ReadGames(nullptr, 0), 1);
    EXPECT_EQ(Names(games), (std::vector<std::string> { "Lang_de" }));
    // Called directly, the reader does report the missing file, by its result and in the log.
    EXPECT_FALSE(games.ReadGameOrder("missing.xrs"));
    EXPECT_TRUE(sink.Contains("CGames::ReadGameOrder: Could not Load missing.xrs"));
}
