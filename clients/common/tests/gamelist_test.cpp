#include "common/business/gamelist/gamelist.h"

#include "common/clientupdate/kcblmodstatus.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The catalogue of the game list tests: "Later" and "Earlier" share id 7,
// "Earlier" comes first in the game order; "Lobby" has no id.
std::string const kGames = R"(
{ = Game
 name = Later
 id = 7
 module = later.dll
}
{ = Game
 name = Lobby
 module = lobby.dll
}
{ = Game
 name = Earlier
 id = 7
 module = earlier.dll
}
{ = Game
 name = Roulette
 id = 12
 module = roulette.dll
}
)";

std::string const kOrder = R"(
{ = GameOrder
 Category = TABLEGAMES
 Game = Roulette
 Game = Earlier
 Game = Lobby
 Game = Later
}
)";

class GameListTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        CKCBLModStatus::ResetForTesting();
    }
    void TearDown() override
    {
        CKCBLModStatus::ResetForTesting();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TempFolder::TearDown();
    }

    HostGlobals m_globals;
};

} // namespace

TEST_F(GameListTest, ListsTheGamesWithAnIdInGameIndexOrderAndFindsTheFirstById)
{
    Put(At("install/games.xrs"), kGames);
    Put(At("install/xrs/config_game_order.xrs"), kOrder);
    common::GameList& list = common::GameList::Instance();
    ASSERT_TRUE(list.Load());
    std::vector<std::string> names;
    for (GamestxtCFVModule const* game : list.GetGamesList())
        names.emplace_back(game->GetModName());
    EXPECT_EQ(names, (std::vector<std::string> { "Roulette", "Earlier", "Later" }));

    ASSERT_NE(list.GetModule(7), nullptr);
    EXPECT_STREQ(list.GetModule(7)->GetModName(), "Earlier");
    EXPECT_STREQ(list.GetModule(12)->GetDllmodule(), "roulette.dll");
    EXPECT_EQ(list.GetModule(0), nullptr);
    EXPECT_EQ(list.GetModule(99), nullptr);

    // A new load rebuilds from the files as they are now.
    Put(At("install/xrs/config_game_order.xrs"), "{ = GameOrder\n Category = X\n Game = Later\n}\n");
    CKCBLModStatus::ResetForTesting();
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.GetGamesList().size(), 1u);
    EXPECT_STREQ(list.GetModule(7)->GetModName(), "Later");
    EXPECT_EQ(list.GetModule(12), nullptr);
}

namespace {

std::string Limits(std::string const& items) { return "{ = Data\n { = OfflineLimits\n" + items + " }\n}\n"; }

} // namespace

// Limits and module-name look-ups over one catalogue: "Poker" and "Dice"
// share id 3 (Poker first); "Blackjack" is a table game in other letter
// case; "Roulette" lacks "timeLimit"; "Craps" names no readable file.
TEST_F(GameListTest, ReadsTheTableGamesLimitsWithDefaultsForWhatCannotBeRead)
{
    Put(At("install/games.xrs"), R"(
{ = Game
 name = Poker
 id = 3
 module = poker.dll
 limitpath = limits/poker.xrs
}
{ = Game
 name = Dice
 id = 3
 module = dice.dll
 limitpath = limits/dice.xrs
}
{ = Game
 name = Blackjack
 id = 4
 module = Blackjack.dll
 limitpath = limits/poker.xrs
}
{ = Game
 name = Roulette
 id = 5
 module = roulette.dll
 limitpath = limits/roulette.xrs
}
{ = Game
 name = Craps
 id = 6
 module = craps.dll
 limitpath = limits/missing.xrs
}
{ = Game
 name = Slots
 id = 7
 module = slots.dll
}
)");
    Put(At("install/xrs/config_game_order.xrs"), R"(
{ = GameOrder
 Category = TABLEGAMES
 Game = Poker
 Game = Dice
 Game = Roulette
 Game = Craps
}
{ = GameOrder
 Category = tablegames
 Game = Blackjack
}
{ = GameOrder
 Category = SLOTS
 Game = Slots
}
)");
    Put(At("install/limits/poker.xrs"), Limits("  minBet = 5\n  maxBet = 500\n  timeLimit = 60\n"));
    Put(At("install/limits/dice.xrs"), Limits("  minBet = 9\n  maxBet = 900\n  timeLimit = 90\n"));
    Put(At("install/limits/roulette.xrs"), Limits("  minBet = 2\n  maxBet = 200\n"));
    common::GameList& list = common::GameList::Instance();
    ASSERT_TRUE(list.Init(true));

    struct Case {
        int id;
        int32_t minBet, maxBet, timeLimit;
    };
    for (Case const& expected : std::vector<Case> {
             { 3, 5, 500, 60 }, // the first of two games with one id
             { 4, 0, 0, 0 }, // "tablegames" is not "TABLEGAMES"
             { 5, 1, 1000, 5400 }, // no "timeLimit": every value defaults
             { 6, 1, 1000, 5400 }, // no file
             { 7, 0, 0, 0 }, // not a table game
             { 99, 0, 0, 0 } }) {
        common::GameList::OfflineLimit const& limit = list.GetOfflineLimits(expected.id);
        EXPECT_EQ(limit.minBet, expected.minBet) << expected.id;
        EXPECT_EQ(limit.maxBet, expected.maxBet) << expected.id;
        EXPECT_EQ(limit.timeLimit, expected.timeLimit) << expected.id;
    }

    ASSERT_NE(list.GetModule(std::string("dice.dll")), nullptr);
    EXPECT_STREQ(list.GetModule(std::string("dice.dll"))->GetModName(), "Dice");
    EXPECT_EQ(list.GetModule(std::string("blackjack.dll")), nullptr);
    EXPECT_STREQ(list.GetModule(3)->GetModName(), "Poker");

    // A new order takes effect through SortGameList, look-ups included.
    list.GetModule(std::string("dice.dll"))->SetGameIndex(0);
    ASSERT_TRUE(list.SortGameList());
    EXPECT_STREQ(list.GetGamesList().front()->GetModName(), "Dice");
    EXPECT_STREQ(list.GetModule(3)->GetModName(), "Dice");
}
