/*
 * Checks how a session player keeps its lists of recent and favourite games and what it makes of
 * tournament answers. The tests that need a server set a script for the user process where they
 * want answers, log in with Start, call the player and run passes until the awaited message is
 * posted. They then compare the player's list, the posted messages and the requests that arrived.
 * Where used, SetScript and Configure come before Start. Two tests put a player on an unconnected
 * connection instead, since moving a list entry and refusing a request need no server.
 */
#include "sessionfixture.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace sessionfixture;
using SessionTest = SessionFixture<SessionPlayer>;

using common::RequestKind;
using Strings = std::vector<std::string>;

class PlayerGamesTest : public SessionTest { };

} // namespace

TEST_F(PlayerGamesTest, RecentGamesAreReadUpToTheFirstMissingNumber)
{
    // PlayedGame3 is left out on purpose: reading stops at the gap, so 44 is dropped and 11 and 22
    // remain.
    SetScript([](std::string const& request) -> Strings {
        if (Holds(request, "GetRecentPlayedGames"))
            return { "GetRecentPlayedGames\nPlayedGame1 = 11\nPlayedGame2 = 22\nPlayedGame4 = 44\n" };
        return {};
    });
    Configure("TOPNAV_MAX_RECENT_GAMES = 3\n");
    Start();
    // Entries from before the request, which show that the answer replaces the list: appending
    // would give 1, 2, 11, 22.
    m_player->GetRecentGames() = { 1, 2 };
    ASSERT_TRUE(m_player->RequestRecentGames());
    ASSERT_TRUE(RunUntilMessage("Player.GetRecentPlayedGames.Done"));
    EXPECT_EQ(m_player->GetRecentGames(), (std::vector<int32_t> { 11, 22 }));
    EXPECT_EQ(SessionMessages(), Strings { "Player.GetRecentPlayedGames.Done" });
    // The value sent with the request is the configured maximum, here 3.
    EXPECT_EQ(Sent("GetRecentPlayedGames"), (std::vector<Items> { { { "GetRecentPlayedGames", "3" } } }));
}

// No script answers here, so the first request of each kind stays open. The open favourites
// request doesn't hold back the recent games request: each kind waits for itself.
TEST_F(PlayerGamesTest, ASecondListRequestWhileOneWaitsEmptiesTheListAndSendsNothing)
{
    Start();
    ASSERT_TRUE(m_player->RequestFavoriteGames());
    ASSERT_TRUE(SentCount("GetFavoriteGames", 1));
    // Filled by hand while the request is open, so that the refused second request has something
    // to empty.
    m_player->GetFavoriteGames() = { 5 };
    EXPECT_FALSE(m_player->RequestFavoriteGames());
    EXPECT_TRUE(m_player->GetFavoriteGames().empty());
    ASSERT_TRUE(m_player->RequestRecentGames());
    ASSERT_TRUE(SentCount("GetRecentPlayedGames", 1));
    EXPECT_FALSE(m_player->RequestRecentGames());
    // A second request sent by mistake needs passes to arrive; without them the counts below could
    // hold too early.
    Passes(20);
    EXPECT_EQ(Sent("GetFavoriteGames").size(), 1u);
    EXPECT_EQ(Sent("GetRecentPlayedGames").size(), 1u);
    // With no maximum configured the request asks for 12.
    EXPECT_EQ(Sent("GetFavoriteGames").front(), (Items { { "GetFavoriteGames", "12" } }));
}

// Adding waits for the server's word, removing doesn't. The list goes from 3, 4 to 3, 4, 9 once
// the acceptance is in, and to 4, 9 as soon as the removal is called.
TEST_F(PlayerGamesTest, FavouritesAreAddedOnAcceptanceAndRemovedAtOnce)
{
    SetScript([](std::string const& request) -> Strings {
        if (Holds(request, "GetFavoriteGames"))
            return { "GetFavoriteGames\nGame1 = 3\nGame2 = 4\n" };
        if (Holds(request, "AddFavoriteGame"))
            return { "AddFavoriteGame = OK, 9\n" };
        if (Holds(request, "RemoveFavoriteGame"))
            return { "RemoveFavoriteGame = \"Not now\", 3\n" };
        return {};
    });
    // Room for one more than the two games of the answer, so that accepting 9 fills the list.
    Configure("TOPNAV_MAX_FAVORITE_GAMES = 3\n");
    Start();
    ASSERT_TRUE(m_player->RequestFavoriteGames());
    ASSERT_TRUE(RunUntilMessage("Player.GetFavoriteGames.Done"));
    ASSERT_EQ(m_player->GetFavoriteGames(), (std::vector<int32_t> { 3, 4 }));

    EXPECT_FALSE(m_player->AddFavoriteGame(4)); // already listed
    ASSERT_TRUE(m_player->AddFavoriteGame(9));
    EXPECT_FALSE(m_player->IsGameFavorite(9)); // not before the acceptance
    ASSERT_TRUE(RunUntilMessage("Player.AddingFavoriteGame."));
    EXPECT_TRUE(m_messages.Has("Player.AddingFavoriteGame.Done 9"));
    EXPECT_EQ(m_player->GetFavoriteGames(), (std::vector<int32_t> { 3, 4, 9 }));
    EXPECT_FALSE(m_player->AddFavoriteGame(10)); // full
    // One request only: the calls for 4 (already listed) and 10 (list full) were refused without
    // sending.
    EXPECT_EQ(Sent("AddFavoriteGame"), (std::vector<Items> { { { "AddFavoriteGame", "9" } } }));

    // A game that isn't in the list is refused, and the check at the end shows that no request
    // went out for it.
    EXPECT_FALSE(m_player->RemoveFavoriteGame(77));
    ASSERT_TRUE(m_player->RemoveFavoriteGame(3));
    EXPECT_EQ(m_player->GetFavoriteGames(), (std::vector<int32_t> { 4, 9 }));
    // The server turns the removal down. The failure is posted, but game 3 is not put back, so the
    // list on the client stays at 4, 9.
    ASSERT_TRUE(RunUntilMessage("Player.RemoveFavoriteGame."));
    EXPECT_TRUE(m_messages.Has("Player.RemoveFavoriteGame.Failed"));
    EXPECT_EQ(m_player->GetFavoriteGames(), (std::vector<int32_t> { 4, 9 }));
    EXPECT_EQ(Sent("RemoveFavoriteGame"), (std::vector<Items> { { { "RemoveFavoriteGame", "3" } } }));
}

TEST_F(PlayerGamesTest, ARecentGameMovesToTheFrontWithinTheMaximum)
{
    struct Row {
        char const* maximum;
        std::vector<int32_t> expected;
    };
    // Starting from 3, 7, 5, game 7 moves to the front without a second entry. A maximum of 2 then
    // cuts off the 5, and a negative maximum leaves nothing.
    Row const rows[] = { { "5", { 7, 3, 5 } }, { "2", { 7, 3 } }, { "-4", {} } };
    TestConnection connection;
    for (Row const& row : rows) {
        Configure(std::string("TOPNAV_MAX_RECENT_GAMES = ") + row.maximum + "\n");
        // A new player for each row, made after Configure, so that nothing is carried over from
        // the row before.
        SessionPlayer player(connection);
        player.GetRecentGames() = { 3, 7, 5 };
        m_messages.Clear();
        player.AddRecentGame(7);
        Pass();
        EXPECT_EQ(player.GetRecentGames(), row.expected) << row.maximum;
        // Done is posted in each row, even when the list ends up empty.
        EXPECT_EQ(m_messages.Messages(), Strings { "Player.AddRecentGame.Done" });
    }
}

TEST_F(PlayerGamesTest, TournamentAnswers)
{
    struct Row {
        char const* answer;
        std::string expected;
    };
    // The same code can end differently. LOCKED needs a LockedLimits item, else it is a plain
    // failure. TOOMANYREGISTRATIONS has its own message for a registration but is a failure for a
    // rebuy. An OK without its further values fails as "unknown". The limits are passed on as
    // text, so a, b, c will do.
    Row const rows[] = {
        { "TournamentRegistration = OK, 5, \"See you\"\n", "Player.TournamentRegistration.Done 5 See you" },
        { "TournamentRegistration = LOCKED, 5, x\nLockedLimits = 10, 20, 30\n",
            "Player.TournamentRegistration.Locked 10 20 30" },
        { "TournamentRegistration = LOCKED, 5, x\n", "Player.TournamentRegistration.Failed LOCKED" },
        { "TournamentRegistration = TOOMANYREGISTRATIONS, 5, x\n",
            "Player.TournamentRegistration.TooManyRegistrations 5" },
        { "TournamentRegistration = Closed, 5, x\n", "Player.TournamentRegistration.Failed Closed" },
        { "TournamentWithdraw = OK\n", "Player.TournamentWithdraw.Failed unknown" },
        { "TournamentWithdraw = OK, 6, done\n", "Player.TournamentWithdraw.Done 6 done" },
        { "TournamentRebuy = TOOMANYREGISTRATIONS, 5, x\n", "Player.TournamentRebuy.Failed TOOMANYREGISTRATIONS" },
        { "TournamentRebuy = LOCKED, 5, x\nLockedLimits = a, b, c\n", "Player.TournamentRebuy.Locked a b c" },
    };
    std::string answer;
    // Guards answer, which the test replaces between rows while the script reads it.
    std::mutex mutex;
    SetScript([&](std::string const&) -> Strings {
        std::lock_guard lock(mutex);
        return { answer };
    });
    Start();
    for (Row const& row : rows) {
        {
            // The lock ends with this block. Held during the wait below, it would keep the script
            // from answering.
            std::lock_guard lock(mutex);
            answer = row.answer;
        }
        m_messages.Clear();
        // The name of the answer's first item picks the call, so a row needs no field of its own
        // for it. A row must therefore begin with the item it answers.
        std::string const kind = ItemsOf(row.answer).front().front();
        if (kind == "TournamentRegistration")
            ASSERT_TRUE(m_player->TournamentRegistration(5, true));
        else if (kind == "TournamentWithdraw")
            ASSERT_TRUE(m_player->TournamentWithdraw(6));
        else
            ASSERT_TRUE(m_player->TournamentRebuy(5, false));
        ASSERT_TRUE(RunUntilMessage("Player.Tournament")) << row.answer;
        // Comparing the whole list also shows that no second message was posted for the same
        // answer.
        EXPECT_EQ(SessionMessages(), Strings { row.expected }) << row.answer;
    }
    // The flags of the calls travel as the words TRUE and FALSE.
    EXPECT_EQ(Sent("TournamentRegistration").front(), (Items { { "TournamentRegistration", "5", "TRUE" } }));
    EXPECT_EQ(Sent("TournamentWithdraw").front(), (Items { { "TournamentWithdraw", "6" } }));
    EXPECT_EQ(Sent("TournamentRebuy").front(), (Items { { "TournamentRebuy", "5", "FALSE" } }));
}

TEST_F(PlayerGamesTest, TournamentRequestsNeedALogin)
{
    ox::log::CaptureSink sink;
    TestConnection connection;
    SessionPlayer player(connection);
    EXPECT_FALSE(player.TournamentRegistration(1, true));
    EXPECT_FALSE(player.TournamentWithdraw(1));
    EXPECT_FALSE(player.TournamentRebuy(1, true));
    EXPECT_TRUE(sink.Contains("TournamentRegistration(): not logged in"));
    EXPECT_TRUE(sink.Contains("TournamentWithdraw(): not logged in"));
    EXPECT_TRUE(sink.Contains("TournamentRebuy(): not logged in"));
    // A refused call must not leave its kind marked as waiting.
    EXPECT_FALSE(player.IsWaiting(RequestKind::TournamentRegistration));
}

TEST_F(PlayerGamesTest, NumberedGamesAreReadAcrossEveryDigitCountWhateverTheCaseAndWhatLiesBetween)
{
    // Numbers carrying into a new digit, names in any case, an item between
    // two numbers; a number before the answer item is not the answer's.
    std::string answer = "Game3 = 999\nGetFavoriteGames\n";
    // Odd numbers are written GAME and even ones game. The run passes from 9 to 10 and from 99 to
    // 100, and the foreign item follows number 10.
    for (int n = 1; n <= 101; ++n) {
        answer += (n % 2 ? "GAME" : "game") + std::to_string(n) + " = " + std::to_string(1000 + n) + "\n";
        if (n == 10)
            answer += "Note = between\n";
    }
    // 102 is missing, so this entry lies behind the gap and must not be read.
    answer += "Game103 = 1\n";
    SetScript([answer](std::string const& request) -> Strings {
        if (Holds(request, "GetFavoriteGames"))
            return { answer };
        return {};
    });
    Start();
    ASSERT_TRUE(m_player->RequestFavoriteGames());
    ASSERT_TRUE(RunUntilMessage("Player.GetFavoriteGames.Done"));
    std::vector<int32_t> expected;
    for (int n = 1; n <= 101; ++n)
        expected.push_back(1000 + n);
    // The third entry is 1003, not the 999 from before the answer item. All 101 games are kept,
    // although without a configured maximum the request asks for 12.
    EXPECT_EQ(m_player->GetFavoriteGames(), expected);
}
