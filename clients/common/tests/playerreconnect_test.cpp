/*
 * Checks how the player turns answers about an interrupted game into stored reconnect values and
 * session messages. A test puts a packet in place with Answer, makes a request on the player, runs
 * the session until a message with the right prefix turns up, and compares the message list and
 * the getters. The script and the test body share the answer under a mutex. The table tests keep
 * one player for their rows, so a row also sees what earlier rows left behind.
 */
#include "sessionfixture.h"

#include "common/business/gamelist/gamelist.h"
#include "common/clientupdate/kcblmodstatus.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sessionfixture;
using SessionTest = SessionFixture<SessionPlayer>;

using Strings = std::vector<std::string>;

// Answers every request with the packet set last.
class PlayerReconnectTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SetScript([this](std::string const&) -> Strings {
            // Shares the lock with Answer, so the script returns either the old packet or the new
            // one, whole, even when it runs on another thread.
            std::lock_guard lock(m_mutex);
            return { m_answer };
        });
        Start();
    }
    void Answer(std::string answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
        // The tests compare the whole message list, so messages from an earlier row must be gone
        // before the next request.
        m_messages.Clear();
    }

    std::mutex m_mutex;
    std::string m_answer;
};

} // namespace

TEST_F(PlayerReconnectTest, ReconnectInformation)
{
    struct Row {
        char const* answer;
        std::string message;
        int32_t tournamentId;
        std::string name;
    };
    // A nonzero TournamentReconnect is not passed on as it stands: 17 gives -1, while 0 stays 0.
    // Two values after Success still succeed, with an empty name, but an amount that cannot be
    // read ("lots") fails and appends the Message text.
    Row const rows[] = {
        { "ReconnectAnswer\nSuccess = 12.50, 7, Poker\nTournamentReconnect = 0\n", "Player.GetReconnectInfo.Success", 0,
            "Poker" },
        { "ReconnectAnswer\nSuccess = 12.50, 7, Poker\nTournamentReconnect = 17\n", "Player.GetReconnectInfo.Success",
            -1, "Poker" },
        { "ReconnectAnswer\nSuccess = 12.50, 7\n", "Player.GetReconnectInfo.Success", 0, "" },
        { "ReconnectAnswer\nSuccess = lots, 7, Poker\nMessage = \"No game\"\n",
            "Player.GetReconnectInfo.Failed No game", 0, "" },
        { "ReconnectAnswer\n", "Player.GetReconnectInfo.Failed", 0, "" },
    };
    for (Row const& row : rows) {
        Answer(row.answer);
        ASSERT_TRUE(m_player->RequestReconnectInfo());
        EXPECT_TRUE(m_player->RequestReconnectInfo()); // waiting: true, nothing sent
        ASSERT_TRUE(RunUntilMessage("Player.GetReconnectInfo.")) << row.answer;
        EXPECT_EQ(SessionMessages(), Strings { row.message }) << row.answer;
        EXPECT_EQ(m_player->GetReconnectTournamentId(), row.tournamentId) << row.answer;
        if (row.message.find("Success") != std::string::npos) {
            EXPECT_EQ(m_player->GetReconnectGameName(), row.name) << row.answer;
            EXPECT_EQ(m_player->GetReconnectGameId(), 7);
            EXPECT_EQ(m_player->GetReconnectAmount().ToString(-1, 2, xmoney::ROUND_TRUNCATE), "12.50");
        }
    }
    // The loop calls the request twice per row, ten calls for five rows; five packets sent show
    // that the waiting calls sent nothing.
    EXPECT_EQ(Sent("GetReconnectInfo").size(), std::size(rows));
    EXPECT_EQ(Sent("GetReconnectInfo").front(), (Items { { "GetReconnectInfo" } }));
}

TEST_F(PlayerReconnectTest, RestoringAndDeletingTheReconnect)
{
    struct Row {
        char const* answer;
        std::string message;
        int32_t tableId;
        int32_t tournamentId;
    };
    // The ids are what the player holds after the row, not what the answer says. TournamentId = 55
    // is taken when the third value is 12 and gives 0 when it is 1. The row with 34 has too few
    // values and fails, so 33 from the row before stays.
    Row const rows[] = {
        { "ReconnectCreated\nSuccess = 31, 7, 2, 0, Poker\n", "Player.CreateReconnect.Success", 31, 0 },
        { "ReconnectCreated\nSuccess = 32, 7, 12, 0, Poker\nTournamentId = 55\n", "Player.CreateReconnect.Success", 32,
            55 },
        { "ReconnectCreated\nSuccess = 33, 7, 1, 0, Poker\nTournamentId = 55\n", "Player.CreateReconnect.Success", 33,
            0 },
        { "ReconnectCreated\nSuccess = 34, 7, 1\nMessage = \"Table gone\"\n",
            "Player.CreateReconnect.Failed Table gone", 33, 0 },
        { "ReconnectCreated\n", "Player.CreateReconnect.Failed ", 33, 0 },
    };
    for (Row const& row : rows) {
        Answer(row.answer);
        ASSERT_TRUE(m_player->CreateReconnect());
        ASSERT_TRUE(RunUntilMessage("Player.CreateReconnect.")) << row.answer;
        EXPECT_EQ(SessionMessages(), Strings { row.message }) << row.answer;
        EXPECT_EQ(m_player->GetReconnectTableId(), row.tableId) << row.answer;
        EXPECT_EQ(m_player->GetReconnectTournamentId(), row.tournamentId) << row.answer;
    }
    // These values still come from the third row, the last one that succeeded.
    EXPECT_EQ(m_player->GetReconnectTableType(), TABLE_TYPE_PLAYABLE_FIRST);
    EXPECT_EQ(m_player->GetReconnectGameName(), "Poker");

    Answer("DeleteReconnect\n");
    ASSERT_TRUE(m_player->DeleteReconnect());
    ASSERT_TRUE(RunUntilMessage("Player.DeleteReconnect."));
    EXPECT_EQ(SessionMessages(), Strings { "Player.DeleteReconnect.Success" });
    EXPECT_EQ(Sent("DeleteReconnect").front(), (Items { { "DeleteReconnect" } }));
}

TEST_F(PlayerReconnectTest, InstantReconnectsAreKeyedByDateAndNamedAfterTheirModule)
{
    CKCBLModStatus::ResetForTesting();
    Put(At("install/games.xrs"), "{ = Game\n name = Roulette\n id = 12\n}\n{ = Game\n name = Poker\n id = 7\n}\n");
    Put(At("install/xrs/config_game_order.xrs"), "{ = GameOrder\n Category = C\n Game = Roulette\n Game = Poker\n}\n");
    ASSERT_TRUE(common::GameList::Instance().Load());

    // Three of these lines become entries. The one with game id 0 is left out, and "second" loses
    // to "first" because both have the key 4102444800. An unreadable date gives key 0. The line
    // with a single value ends the reading, so "unread" is not stored.
    Answer("InstantReconnectInfo\n"
           "GetGameInfo = 0, 1.00, 100, zero\n"
           "GetGameInfo = 12, 2.50, 4102444800, first\n"
           "Unrelated = x\n"
           "GetGameInfo = 7, 1.00, 4102444800, second\n"
           "GetGameInfo = 99, 3.00, 2026, unknown\n"
           "GetGameInfo = 7, 1.00, \"not a date\", dateless\n"
           "GetGameInfo = 7\n"
           "GetGameInfo = 7, 1.00, 9, unread\n");
    ASSERT_TRUE(m_player->RequestInstantReconnectInfo());
    ASSERT_TRUE(RunUntilMessage("Player.InstantReconnectInfo."));
    EXPECT_EQ(SessionMessages(), Strings { "Player.InstantReconnectInfo.Done" });
    auto const& entries = m_player->GetInstantReconnectInfo();
    ASSERT_EQ(entries.size(), 3u);
    auto const& late = entries.at(4102444800u);
    // 4102444800 is above the signed 32-bit maximum of 2147483647, so a date squeezed through
    // int32_t would fail here.
    EXPECT_EQ(late.date, 4102444800);
    EXPECT_EQ(late.gameId, 12);
    EXPECT_EQ(late.sessionId, "first");
    EXPECT_EQ(late.moduleName, "Roulette");
    EXPECT_EQ(late.pendingBet.ToString(-1, 2, xmoney::ROUND_TRUNCATE), "2.50");
    EXPECT_EQ(entries.at(2026u).moduleName, "");
    EXPECT_EQ(entries.at(0u).sessionId, "dateless");

    // An answer without entries replaces the stored ones instead of adding to them.
    Answer("InstantReconnectInfo\n");
    ASSERT_TRUE(m_player->RequestInstantReconnectInfo());
    ASSERT_TRUE(RunUntilMessage("Player.InstantReconnectInfo."));
    EXPECT_TRUE(m_player->GetInstantReconnectInfo().empty());
    CKCBLModStatus::ResetForTesting();
}
