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
