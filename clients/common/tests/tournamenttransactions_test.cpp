/*
 * Follows tournament registrations, withdrawals, rebuys, rollbacks, results and player names from
 * a trigger to their outcome. A test sets XML answers by request name with Answer, then starts the
 * work with a player message through Send or a direct call on m_business, and lets passes go by
 * until the expected message is posted. The checks read the posted messages, the requests asked
 * with their bodies, and the stored tournament. An answer stays in force for later requests of
 * that name until it is replaced. m_messages.Clear() opens a new window for the messages, while
 * the requests asked keep adding up over the test.
 */
#include "tournamentfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tournamentfixture;

// Builds a GetQueuePos answer. The callers use type 0 for a registration, 1 for a rebuy and 2 for
// a withdrawal. A position above 0 means still waiting, 0 means the turn has come, and -1 ends in
// failure. The default status 1 fits a registration; a withdrawal answered with it counts as
// failed.
std::string Queue(int id, int position, int type, int status = 1, int playerId = 900)
{
    return Xml("DEDEVOTournament.GetQueuePos",
        { { "tournament_id", std::to_string(id) }, { "queue_pos", std::to_string(position) },
            { "request_type", std::to_string(type) }, { "player_status", std::to_string(status) },
            { "player_id", std::to_string(playerId) } });
}

class TournamentTransactionTest : public TournamentFixture {
protected:
    // A message posted earlier with the same prefix satisfies this at once, so clear m_messages
    // before waiting for a second one.
    bool WaitFor(std::string const& prefix) { return Run([&] { return !Posted(prefix).empty(); }); }
};

TEST_F(TournamentTransactionTest, RegistrationPollsTheQueueCompletesAndBooksOnce)
{
    StartService();
    Load({ ListRecord(1, "POKER", 5) });
    Answer("GetQueuePos", Queue(1, 3, 0));
    Send("Player.TournamentRegistration.Done 1 T1");
    ASSERT_TRUE(WaitFor("TournamentBusiness.QueuePos"));
    EXPECT_EQ(Posted("TournamentBusiness.QueuePos"), std::vector<std::string> { "TournamentBusiness.QueuePos 3" });
    // Counted right after the first position was posted, so a poll that came too early would show
    // as a difference.
    size_t const polls = Asked("GetQueuePos").size();
    Passes(50); // one second: the queue is asked every 1.5 s
    EXPECT_EQ(Asked("GetQueuePos").size(), polls);

    // Position 0 is seen by the next poll and leads straight to CompleteRegistration, so both
    // answers are set before any further pass.
    Answer("GetQueuePos", Queue(1, 0, 0));
    Answer("CompleteRegistration",
        Xml("DEDEVOTournament.CompleteRegistration",
            { { "tournament_id", "1" }, { "player_status", "1" }, { "player_id", "900" } }));
    ASSERT_TRUE(WaitFor("TournamentBusiness.TournamentResults."));
    // At 50 passes a second this is 2.4 s, longer than one poll interval, so a second completion
    // or booking would have had time to appear.
    Passes(120);
    EXPECT_EQ(Posted("TournamentBusiness.TournamentRegistration"),
        std::vector<std::string> { "TournamentBusiness.TournamentRegistration.Success 1" });
    EXPECT_EQ(Asked("CompleteRegistration").size(), 1u);
    ASSERT_NE(Asked("GetQueuePos").back().body.find("<ticket_id>T1</ticket_id>"), std::string::npos);
    auto const info = Stored(1);
    EXPECT_EQ(info.m_playerId, 900);
    EXPECT_EQ(info.GetPlayerName(900), "Nick");

    // The same ticket reported again goes through the queue and completion
    // again, but books nothing more.
    m_messages.Clear();
    Send("Player.TournamentRegistration.Done 1 T1");
    // Clearing the messages does not reset the requests, so 2 is one completion for each of the
    // two reports.
    ASSERT_TRUE(Run([&] { return Asked("CompleteRegistration").size() == 2; }));
    Passes(20);
    EXPECT_TRUE(Posted("TournamentBusiness.TournamentRegistration").empty());
}

TEST_F(TournamentTransactionTest, BackOfficeBookingsCarryTheirSignsInLocalCurrency)
{
    StartService("PLX_CLIENT = 1\nPLX_CASHIER_RESERVE_AMOUNT = 1\n");
    Load({ ListRecord(1, "POKER", 5), ListRecord(2, "POKER", 5, { { "minrounds", "5" } }) });
    m_player->SetPlxReservedAmount(xmoney("100"));
    // One transaction: the message that starts it, the queue answer, the outcome to be posted and
    // the reserved amount afterwards. At position 0 the player status decides the outcome: 1
    // confirms a registration, 0 a withdrawal and 2 a rebuy. Steps D and E fail because their
    // status does not fit, step F because its position is -1.
    struct Step {
        char const* done;
        std::string queue;
        char const* expected;
        char const* reserved;
    };
    // The order matters, because the reserved amount runs on from step to step. From 100 the
    // registration takes 11 (89), the withdrawal gives 11 back (100) and the rebuy takes 5.5
    // (94.5). The three failures leave 94.5 alone, and the second tournament takes another 11
    // (83.5).
    Step const steps[] = {
        { "Player.TournamentRegistration.Done 1 A", Queue(1, 0, 0, 1, 900),
            "TournamentBusiness.TournamentRegistration.Success 1", "89" },
        { "Player.TournamentWithdraw.Done 1 B", Queue(1, 0, 2, 0), "TournamentBusiness.TournamentWithdraw.Success 1",
            "100" },
        { "Player.TournamentRebuy.Done 1 C", Queue(1, 0, 1, 2), "TournamentBusiness.TournamentRebuy.Success 1",
            "94.5" },
        { "Player.TournamentRebuy.Done 1 D", Queue(1, 0, 1, 3), "TournamentBusiness.TournamentRebuy.Failed 1",
            "94.5" },
        { "Player.TournamentWithdraw.Done 1 E", Queue(1, 0, 2, 1), "TournamentBusiness.TournamentWithdraw.Failed 1",
            "94.5" },
        { "Player.TournamentRegistration.Done 1 F", Queue(1, -1, 0), "TournamentBusiness.TournamentRegistration.Failed 1",
            "94.5" },
        { "Player.TournamentRegistration.Done 2 G", Queue(2, 0, 0, 1, 901),
            "TournamentBusiness.TournamentRegistration.Success 2", "83.5" },
    };
    for (auto const& step : steps) {
        m_messages.Clear();
        Answer("GetQueuePos", step.queue);
        Send(step.done);
        EXPECT_TRUE(Run([&] { return m_messages.Has(step.expected); })) << step.done;
        EXPECT_EQ(m_player->GetPlxReservedAmount(), xmoney(step.reserved)) << step.done;
    }
    // In this configuration queue position 0 ends the transaction by itself, whereas the
    // registration test above needs a completion request after it.
    EXPECT_TRUE(Asked("CompleteRegistration").empty());
    EXPECT_TRUE(Asked("CompleteWithdraw").empty());
    EXPECT_TRUE(Asked("CompleteRebuy").empty());
    // Start chips enter the results without minimum rounds, -1 with them.
    xmoney chips;
    Stored(2).GetPlayerChips(901, chips);
    EXPECT_EQ(chips, xmoney(-1));
    // This tournament has no minrounds and player 902 is new, so the chips read below come from
    // this booking.
    Load({ ListRecord(3, "POKER", 5) });
    m_messages.Clear();
    Answer("GetQueuePos", Queue(3, 0, 0, 1, 902));
    Send("Player.TournamentRegistration.Done 3 H");
    ASSERT_TRUE(Run([&] { return m_messages.Has("TournamentBusiness.TournamentRegistration.Success 3"); }));
    Stored(3).GetPlayerChips(902, chips);
    EXPECT_EQ(chips, xmoney("1000"));
}

TEST_F(TournamentTransactionTest, AcceptedRollbackStopsThePollingAndSettlesTheTicket)
{
    StartService();
    Load({ ListRecord(1, "POKER", 5) });
    // Position 4 keeps the registration waiting, so there is still a ticket to roll back.
    Answer("GetQueuePos", Queue(1, 4, 0));
    Send("Player.TournamentRegistration.Done 1 T9");
    ASSERT_TRUE(WaitFor("TournamentBusiness.QueuePos"));
    Answer("Rollback", Xml("DEDEVOTournament.Rollback", { { "result", "1" } }));
    // Drops the queue positions posted so far; the complete message list compared below must hold
    // the rollback's outcome and nothing else.
    m_messages.Clear();
    EXPECT_TRUE(m_business->TryCancelRequest());
    ASSERT_TRUE(WaitFor("TournamentBusiness.TournamentRollback."));
    size_t const polls = Asked("GetQueuePos").size();
    // These passes last 4 s, more than two poll intervals, so polling that went on would raise the
    // count.
    Passes(200);
    EXPECT_EQ(Asked("GetQueuePos").size(), polls);
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.TournamentRollback.OK" });
    EXPECT_TRUE(Posted("CasinoMenu.").empty());
    EXPECT_NE(Asked("Rollback")[0].body.find("<ticket_id>T9</ticket_id>"), std::string::npos);

    // Result 0 is a refusal and is reported as Error, where result 1 gave OK.
    Answer("Rollback", Xml("DEDEVOTournament.Rollback", { { "result", "0" } }));
    m_messages.Clear();
    m_business->TryCancelRequest();
    ASSERT_TRUE(WaitFor("TournamentBusiness.TournamentRollback."));
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.TournamentRollback.Error" });
}

TEST_F(TournamentTransactionTest, FirstLegFailuresAndLocksArePassedOn)
{
    StartService();
    Send("Player.TournamentRegistration.Failed LOCKED");
    Send("Player.TournamentRegistration.TooManyRegistrations 5");
    // Of the three numbers, the first two reappear in the GameLoadFailed message.
    Send("Player.TournamentRebuy.Locked 10 20 30");
    Passes(3);
    EXPECT_TRUE(m_messages.Has("TournamentBusiness.TournamentRegistration.Failed"));
    EXPECT_TRUE(m_messages.Has("TournamentBusiness.TournamentRegistration.TooMany"));
    EXPECT_TRUE(m_messages.Has("GameExecuter.GameLoadFailed PPLimitExceededOnTournament 10 20"));
    m_messages.Clear();
    Send("GameExecuter.GameLoadFailedMsgClosed");
    Send("GameExecuter.GameLoadFailedMsgClosed");
    Passes(3);
    // Not in a game: the failure dialog counts as closed, once.
    EXPECT_EQ(m_messages.Count("TournamentView.RequestFailedDialog.Closed"), 1u);
}

class TournamentResultsTest : public TournamentFixture {
protected:
    void SetUp() override
    {
        TournamentFixture::SetUp();
        StartService();
    }
    // Answers a result request for tournament 1 and returns the result messages it caused. The
    // text holds five fields per player, each ended by a semicolon, with the player id first and
    // the position fifth. The id is fixed, so a test loads tournament 1 beforehand. If no message
    // comes, the list is empty and the caller's comparison fails.
    std::vector<std::string> Results(std::string const& count, std::string const& text)
    {
        m_messages.Clear();
        Answer("GetTournamentResult",
            Xml("DEDEVOTournament.GetTournamentResult",
                { { "tournament_id", "1" }, { "count", count }, { "player_result", text } }));
        EXPECT_TRUE(m_business->RequestTournamentResults(1));
        Run([&] { return !Posted("TournamentBusiness.TournamentResults.").empty(); });
        return Posted("TournamentBusiness.TournamentResults.");
    }
};

TEST_F(TournamentResultsTest, ResultsEnterPlayersAndTheOwnRecordByStatus)
{
    Load({ ListRecord(1, "POKER", 2, { { "player_id", "900" }, { "player_status", "1" } }) });
    EXPECT_EQ(Results("2", "7;1500;0;0;2;9;2300;10;12;1;"),
        std::vector<std::string> { "TournamentBusiness.TournamentResults.Success 1" });
    auto info = Stored(1);
    // Players 7 and 9 come from the text. Player 900 is missing there and is added from the
    // tournament's own record, where its status is 1.
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 7, 9, 900 }));
    xmoney amount;
    // With true as the last argument the amount is the fourth field of the record 9;2300;10;12;1,
    // not the third.
    info.GetPlayerWinAmount(9, amount, true);
    EXPECT_EQ(amount, xmoney("12"));
    EXPECT_EQ(info.GetPlayerName(900), "Nick");
    EXPECT_FALSE(info.HasFinalResults());

    // Count 0 clears the results, and the registered player comes back with -1.
    Results("0", "");
    // The variable is a copy of the stored tournament, so it has to be fetched again after each
    // request.
    info = Stored(1);
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 900 }));
    info.GetPlayerChips(900, amount);
    EXPECT_EQ(amount, xmoney(-1));

    // A count beyond the text reads what is there; a huge one is refused.
    EXPECT_EQ(Results("5", "7;1500;0;0;2"),
        std::vector<std::string> { "TournamentBusiness.TournamentResults.Success 1" });
    EXPECT_EQ(Results("2000000000", "7;1;0;0;2;"),
        std::vector<std::string> { "TournamentBusiness.TournamentResults.Failed 1" });
}

TEST_F(TournamentResultsTest, OwnRecordOfAPlayerOutOfTheTournamentSetsOnlyTheFinalPosition)
{
    Load({ ListRecord(1, "POKER", 3, { { "player_id", "900" }, { "player_status", "3" } }) });
    Results("2", "900;50;0;0;4;9;2300;10;12;1;");
    auto const info = Stored(1);
    // Player 900 is in the text at position 4, but its status 3 keeps it out of the standing
    // players. The position goes to m_finalPosition instead.
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 9 }));
    EXPECT_EQ(info.m_finalPosition, 4);
    EXPECT_TRUE(info.HasFinalResults());
}

TEST_F(TournamentResultsTest, PlayerNamesAreAskedByIndexAndStored)
{
    Load({ ListRecord(1, "POKER", 2) });
    Results("2", "11;5;0;0;1;12;4;0;0;2;");
    m_messages.Clear();
    // The answer repeats player_id and player_name as pairs, so their order ties each name to its
    // player.
    Answer("GetPlayerNames",
        Xml("DEDEVOTournament.GetPlayerNames",
            { { "tournament_id", "1" }, { "count", "2" }, { "player_id", "11" }, { "player_name", "Ann" },
                { "player_id", "12" }, { "player_name", "%s%n" } }));
    ASSERT_TRUE(m_business->RequestPlayerNames(1, { 11, 12 }));
    ASSERT_TRUE(Run([&] { return !Posted("TournamentBusiness.PlayerNames.").empty(); }));
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.PlayerNames.Success 1" });
    std::string const body = Asked("GetPlayerNames")[0].body;
    // Each search starts where the last field was found, so the fields must also appear in this
    // order.
    size_t at = 0;
    for (char const* field :
        { "<tournament_id>1</tournament_id>", "<count>2</count>", "<player_id0>11</player_id0>", "<player_id1>12</player_id1>" }) {
        at = body.find(field, at);
        ASSERT_NE(at, std::string::npos) << field << "\n" << body;
    }
    auto const info = Stored(1);
    EXPECT_EQ(info.GetPlayerName(11), "Ann");
    // The name must come back character for character; used as a format string anywhere on the
    // way, it would not.
    EXPECT_EQ(info.GetPlayerName(12), "%s%n");

    m_messages.Clear();
    // The count is far beyond the one pair given, and the answer is refused as a whole: X must not
    // replace the stored Ann.
    Answer("GetPlayerNames",
        Xml("DEDEVOTournament.GetPlayerNames",
            { { "tournament_id", "1" }, { "count", "2000000000" }, { "player_id", "11" }, { "player_name", "X" } }));
    ASSERT_TRUE(m_business->RequestPlayerNames(1, { 11 }));
    ASSERT_TRUE(Run([&] { return !Posted("TournamentBusiness.PlayerNames.").empty(); }));
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.PlayerNames.Failed 1" });
    EXPECT_EQ(Stored(1).GetPlayerName(11), "Ann");
}

} // namespace
