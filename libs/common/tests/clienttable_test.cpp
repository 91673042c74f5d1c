/*
 * Tests the client table on its own: packets are fed to its nodes as text, passes are run by hand,
 * and the checks look at its fields, the calls it recorded and the packets it sent. Most tests
 * begin with Start, many go on through Join, and then alternate SendItems with Pass. Received also
 * empties what it returns, so a bare call discards earlier traffic before a count. Timeouts run on
 * a frozen FakeClock that the test advances itself. In-process messages are only queued when
 * posted and take effect once the coordinator's queue is processed.
 */
#include "clienttablefixture.h"
#include "common_fixture_paths.h"

#include "common/table/autoclosemessage.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/file/programfolder.h"

#include <cstdio>

#include <algorithm>

namespace {

// A copy of `name` with the outside origin mark.
void PostOutside(char const* name, std::initializer_list<char const*> arguments = {})
{
    msgcoord::Message message(name);
    for (char const* argument : arguments)
        message.AddArgument(argument);
    // The client table ignores its subscribed messages when they carry this mark; the same names
    // sent through Post are obeyed.
    message.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

// Queues a message with the default origin; nothing reacts before the queue is processed.
void Post(char const* name, std::initializer_list<char const*> arguments = {})
{
    msgcoord::Message message(name);
    for (char const* argument : arguments)
        message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

} // namespace

TEST_F(ClientTableTest, StartsInRestoreModeButNotInRestoreAndCreateMode)
{
    // 10 is 8 and 2 together: 8 alone starts in restore mode and 2 alone in create mode, as the
    // starts with 8 and 2 show. The combination is refused.
    EXPECT_EQ(Start(10), 0);
    EXPECT_EQ(m_table->GetPlayerId(), 0) << "nothing changed";
    m_table.reset();

    ASSERT_EQ(Start(8), 1);
    EXPECT_EQ(m_table->m_restoreMode, 1);
    // The server's seats of a restored table: this player on slot 1.
    // (Sent with the end of the reconnect, which lets it through at once.)
    SendItems(TableNode,
        "PlayerSeats\nS = 0, 0, 0, 0\nS = 1, 1, 0, 7\nS = 0, 0, 0, 0\nS = 0, 0, 0, 0\n"
        "S = 0, 0, 0, 0\nS = 0, 0, 0, 8\nReconnectEnd\n");
    Pass();
    // In restore mode both money steps count as settled, so the restored game does not wait for
    // them.
    EXPECT_EQ(m_table->m_practiceMoneyState, 3);
    EXPECT_EQ(m_table->m_tournamentMoneyState, 1);
    // Slot 1 comes from the second S line, 1, 1, 0, 7: the last number is the user and the leading
    // ones set the playing and bet flags.
    CPlayerConnection* seat = m_table->GetPlayerConnection(1);
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->m_user, kPlayer);
    EXPECT_EQ(seat->m_playing, 1);
    EXPECT_EQ(seat->m_betFlag, 1);
    EXPECT_EQ(m_table->GetPlayerConnection(5)->m_user, 0) << "only this player's seats";
    EXPECT_TRUE(m_table->Called("DisableSlotAllocButtons"));
    EXPECT_EQ(m_table->m_pTableNode->QueuedPackets(), 0u) << "recognised and taken";
}

TEST_F(ClientTableTest, JoinsThenRunsTheClientStateMachine)
{
    ASSERT_EQ(Start(), 1);
    EXPECT_FALSE(m_table->m_windowShown);
    Join();
    EXPECT_EQ(m_table->GetTableMode(), 1);
    // The first pass after the join moves the machine to client state 1 and shows the window.
    Pass();
    EXPECT_EQ(m_table->m_clientState, 1);
    EXPECT_TRUE(m_table->m_windowShown);

    // A round that began 40 s ago on the server's clock with 30 s to bet:
    // at most half the time counts as gone.
    uint32_t const serverNow = platform::MonotonicMilliseconds(); // equal clocks on one machine
    // The subtraction is unsigned and so stays defined even when the clock stands below 40000; the
    // cast gives the signed number written in the packet.
    SendItems(TableNode,
        "Command = NewRound\nTimeOut = 30\nServerTime = " + std::to_string(int32_t(serverNow - 40000))
            + "\nRoundID = 99\n");
    Pass();
    // The 30 s become 30000 ms. Of the 40000 ms gone only half the betting time is counted, 15000.
    EXPECT_TRUE(m_table->Called("HandleNewRoundTime 30000 15000")) << ::testing::PrintToString(m_table->m_calls);
    EXPECT_TRUE(m_table->Called("InitNewRound"));

    // One packet that changes the state and quits: in that order.
    m_table->m_calls.clear();
    SendItems(TableNode, "ChangeClientState = 3\nQuit\n");
    Pass();
    EXPECT_EQ(m_table->m_clientState, 3);
    EXPECT_TRUE(m_table->Called("ExitGame"));
    // Exit state 0 is staying and 1 is leaving while waiting for the server's exit signal. 4 is a
    // delayed exit, and 3 is out, where WantExit gives 1.
    EXPECT_EQ(m_table->m_exitState, 1);
    EXPECT_EQ(Count(Received(SlotAllocNode), "DeAllocateSlot"), 1);
}

TEST_F(ClientTableTest, ReconnectEndActsOnceAndAnimationsHoldTheMachine)
{
    ASSERT_EQ(Start(), 1);
    Join();
    Pass();
    // Join already brought one end of the reconnect, so this is the count that must not grow.
    int const ended = static_cast<int>(std::count(m_table->m_calls.begin(), m_table->m_calls.end(), "ReconnectEnded"));
    EXPECT_EQ(ended, 1);
    // In the table-info state nothing else reads the table node.
    m_table->m_clientState = 3;
    SendItems(TableNode, "ReconnectEnd\n");
    Pass();
    EXPECT_EQ(std::count(m_table->m_calls.begin(), m_table->m_calls.end(), "ReconnectEnded"), 1);
    EXPECT_EQ(m_table->m_pTableNode->QueuedPackets(), 1u) << "not recognised a second time";
    // Taken out by hand: the unread packet would otherwise stand in front of the state change sent
    // below.
    m_table->m_pTableNode->RecvKCBLPacket();
    m_table->m_pTableNode->RecvKCBLFree();

    // The packet arrives during the animation and stays unread. m_waiting grows by one for each
    // held pass, so two passes add 2.
    m_table->BeginAnimation(1);
    int const waiting = m_table->m_waiting;
    SendItems(TableNode, "ChangeClientState = 2\n");
    Pass();
    Pass();
    EXPECT_EQ(m_table->m_clientState, 3) << "held while animating";
    EXPECT_EQ(m_table->m_waiting, waiting + 2);
    m_table->EndAnimation();
    // One pass after the animation is enough, because the packet was kept in the queue.
    Pass();
    EXPECT_EQ(m_table->m_clientState, 2);
}

TEST_F(ClientTableTest, AnUnknownClientStateKeepsThePendingSlotPacket)
{
    ASSERT_EQ(Start(), 1);
    Join();
    Pass();
    SendItems(TableNode, "ChangeClientState = 7\n");
    SendItems(SlotAllocNode, "Unrelated = 1\n");
    // An unknown state does not end the table: the pass still returns 1.
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(m_table->m_clientState, 7);
    EXPECT_EQ(m_table->m_pSlotAllocNode->QueuedPackets(), 1u);
    // Any known state drops it at the end of the pass.
    SendItems(TableNode, "ChangeGameState = 5\n");
    // A game state change also sets a known client state, so this pass finishes normally and
    // clears the slot node.
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(m_table->m_gameState, 5);
    EXPECT_EQ(m_table->m_pSlotAllocNode->QueuedPackets(), 0u);
}

TEST_F(ClientTableTest, TimeDifferenceRequestsAreResentThenTheTableLeaves)
{
    FakeClock clock;
    clock.Freeze();
    ASSERT_EQ(Start(), 1);
    std::vector<uint32_t> sentAt;
    uint32_t elapsed = 0;
    // One pass for each 500 ms of fake time. The upper bound ends the loop should the table not
    // leave.
    for (; elapsed <= 70000 && m_table->m_exitState == 0; elapsed += 500) {
        Pass();
        // Noted before the clock moves on, so the entry is the time of the pass that sent the
        // request; two requests in one pass would give two entries.
        if (int const sent = Count(Received(SlotAllocNode), "RequestTimeDiff"))
            sentAt.insert(sentAt.end(), size_t(sent), elapsed);
        clock.Advance(500);
    }
    // The waits grow and must be exceeded: the first resend comes on the step after 10 s, at
    // 10500, the second on the step after another 20 s, at 31000. The table gives up after a
    // further 30 s.
    EXPECT_EQ(sentAt, std::vector<uint32_t>({ 0, 10500, 31000 }));
    EXPECT_EQ(m_table->m_exitState, 3);
    EXPECT_EQ(m_table->WantExit(), 1);
    // The loop adds another 500 after the pass that leaves, which the tolerance covers.
    EXPECT_NEAR(double(elapsed), 61500.0, 1000.0);
    EXPECT_TRUE(m_log.Contains("No Answer on ReqTimeDiff, exit game.."));
}

TEST_F(ClientTableTest, AnAnswerForAnotherPlayerSetsOnlyThePlayMode)
{
    ASSERT_EQ(Start(), 1);
    Pass();
    AnswerTimeDiff(kOther, 1, 5);
    Pass();
    Pass();
    // The play mode is taken from the answer whoever it names, but the time difference stays open
    // and the table goes on waiting for its own answer.
    EXPECT_EQ(m_table->GetTableMode(), 5);
    EXPECT_EQ(m_table->m_timeDiffDone, 0);
    EXPECT_EQ(m_table->HasTimeDiffTimedout(), 0);
}

TEST_F(ClientTableTest, AReconnectThatIsNotAnsweredOrRefusedLeaves)
{
    struct Case {
        char const* title;
        char const* answer;
    };
    // A null answer means that nothing is sent and the timeout has to act; the refusal takes
    // effect on the next pass.
    Case const cases[] = { { "silent", nullptr }, { "refused", "RequestReconnectAnswer\nId = 7\nAnswer = 0\n" } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        FakeClock clock;
        clock.Freeze();
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(PassUntil([&] { return Count(Received(SlotAllocNode), "RequestTimeDiff") > 0; }));
        AnswerTimeDiff(kPlayer, 1, 1);
        ASSERT_TRUE(PassUntil([&] { return Count(Received(SlotAllocNode), "RequestReconnect") > 0; }));
        if (c.answer)
            SendItems(SlotAllocNode, c.answer);
        Pass();
        if (!c.answer) {
            // 29 s are still inside the wait. Two more make 31 s, past the limit of 30 s.
            clock.Advance(29000);
            Pass();
            EXPECT_EQ(m_table->m_exitState, 0);
            clock.Advance(2000);
            Pass();
        }
        // The table was not joined, so it goes straight to 3 without waiting for an exit signal.
        EXPECT_EQ(m_table->m_exitState, 3);
        EXPECT_EQ(m_table->m_joinFlag, 0);
        m_table->ExitTable();
        m_table.reset();
        m_timeServer.reset();
    }
}

TEST_F(ClientTableTest, HeldPacketsFromTheOwnHelloOnAreFedBackInOrder)
{
    struct Case {
        char const* title;
        std::vector<std::string> held;
        std::vector<std::string> delivered;
    };
    // Id 7 is this player. At ReconnectEnd everything before the own Hello is dropped, here A and
    // Hello = 8, and the rest follows in order. Without an own Hello all held packets are dropped
    // and only ReconnectEnd remains.
    Case const cases[] = {
        { "own hello", { "A = 1\n", "Hello = 8\n", "Hello = 7\nC = 1\n", "D = 1\n" },
            { "Hello", "D", "ReconnectEnd" } },
        { "no own hello", { "A = 1\n", "Hello = 8\n" }, { "ReconnectEnd" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(Start(), 1);
        for (std::string const& text : c.held)
            SendItems(TableNode, text);
        // While reconnecting, packets for the table node go to the log instead of the queue.
        EXPECT_EQ(m_table->m_packetLog.size(), c.held.size());
        EXPECT_EQ(m_table->m_pTableNode->QueuedPackets(), 0u) << "held, not queued";
        SendItems(TableNode, "ReconnectEnd\n");
        std::vector<std::string> delivered;
        CCommNode& node = *m_table->m_pTableNode;
        // Reads the node directly instead of running a pass, so the order of delivery is seen
        // before the table acts on it.
        while (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
            node.recvKCBL.MainChunk();
            node.recvKCBL.FirstItem();
            // Only the first keyword of a packet is noted, which is why C, sent together with the
            // own Hello, is not in the expected list.
            delivered.emplace_back(node.recvKCBL.GetKeyword());
            node.RecvKCBLFree();
        }
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_TRUE(m_table->m_packetLog.empty());
        EXPECT_EQ(m_table->m_reconnectMode, 0);
        m_table->ExitTable();
        m_table.reset();
    }
}

TEST_F(ClientTableTest, SeatStatusesAllocationsAndRefusals)
{
    ASSERT_EQ(Start(), 1);
    Join();
    // Too few statuses for six slots.
    SendItems(SlotStatusNode, "SlotAllocStatus\nSlotStatus = 0\nSlotStatus = 0\n");
    // A status packet shorter than the table's six slots is an error that ends the pass with 0.
    EXPECT_EQ(Pass(), 0);
    EXPECT_TRUE(m_log.Contains("CClientTableBase::CheckAllocStatusData couldn't get slotstatus"));

    EXPECT_EQ(m_table->SetWantToAllocSlot(3), 1);
    // A second wish is refused while the first is open, and seat 3 stays the one wanted.
    EXPECT_EQ(m_table->SetWantToAllocSlot(4), 0);
    EXPECT_EQ(m_table->m_seatWanted, 3);

    m_table->m_calls.clear();
    SendItems(SlotAllocNode, "AllocateSlotAnswer\nSlot = 2\nId = 8\nAnswer = 1\nTableType = 1\n");
    Pass();
    // An answer for another player fills that seat, but m_seatAnswer stays 0, because it is kept
    // for this player's own request.
    EXPECT_EQ(m_table->GetPlayerConnection(2)->m_user, kOther);
    EXPECT_TRUE(m_table->Called("HandleAlloc 2 8 0"));
    EXPECT_EQ(m_table->m_seatAnswer, 0);

    SendItems(SlotAllocNode, "AllocateSlotAnswer\nSlot = 9\nId = 7\nAnswer = 1\nTableType = 1\n");
    Pass();
    // Slot 9 lies outside the six slots. The game still hears of the answer, but the player gets
    // no seat.
    EXPECT_TRUE(m_table->Called("HandleAlloc 9 7 0"));
    EXPECT_EQ(m_table->HaveSlot(), 0);

    // The seat machine: statuses, the wish, the request, a refusal.
    SendItems(SlotStatusNode,
        "SlotAllocStatus\nSlotStatus = 0\nSlotStatus = 0\nSlotStatus = 1\nSlotStatus = 0\n"
        "SlotStatus = 0\nSlotStatus = 0\n");
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nPI\nD = 0\nD = 0\nD = 8\nD = 0\nD = 0\nD = 0\n}\n");
    // In state 5 the request is out and the machine waits for the answer. The pass limit of 20
    // leaves room for the states before it.
    ASSERT_TRUE(PassUntil([&] { return m_table->m_seatRequestState == 5; }, 20));
    std::vector<std::string> const sent = Received(SlotAllocNode);
    ASSERT_EQ(Count(sent, "AllocateSlot"), 1) << ::testing::PrintToString(sent);
    // The wish for seat 3 goes out as slot 2, since wishes count from 1 and slots from 0.
    EXPECT_NE(sent.front().find("Slot = 2"), std::string::npos) << sent.front();
    SendItems(SlotAllocNode, "AllocateSlotAnswer\nSlot = 3\nId = 7\nAnswer = 0\nTableType = 1\n");
    Pass();
    EXPECT_EQ(m_table->m_seatAnswer, 0) << "taken by the machine";
    // A refusal puts the machine back to state 1 rather than ending the table.
    EXPECT_EQ(m_table->m_seatRequestState, 1);

    // Dealt out of the table: the pass ends the table.
    SendItems(SlotAllocNode, "DeallocateSlot\nSlot = 3\nId = 7\nReason = 0\n");
    // With reason 0 the player loses the seat and the table goes on; reason 1 for the same player
    // ends it.
    EXPECT_EQ(Pass(), 1);
    SendItems(SlotAllocNode, "DeallocateSlot\nSlot = 3\nId = 7\nReason = 1\n");
    EXPECT_EQ(Pass(), 0);
    EXPECT_TRUE(m_table->Called("SlotDeallocated 3 7 1"));
}

TEST_F(ClientTableTest, JoinRequestsForTheOwnerAreAnsweredOnce)
{
    ASSERT_EQ(Start(), 1);
    Join();
    SendItems(SlotAllocNode, "JoinRequest\nRequestId = 44\nName = bob\nReason = IDS_JOIN\nTableOwner = 8\n");
    Pass();
    EXPECT_EQ(m_table->m_joinRequestBox, nullptr) << "another owner's request shows nothing";
    EXPECT_EQ(m_table->m_pSlotAllocNode->QueuedPackets(), 0u) << "but is consumed";

    SendItems(SlotAllocNode, "JoinRequest\nRequestId = 45\nName = bob\nReason = IDS_JOIN\nTableOwner = 7\n");
    Pass();
    ASSERT_NE(m_table->m_joinRequestBox, nullptr);
    EXPECT_TRUE(m_table->m_joinRequestBox->IsShowing());
    // No leave while the box asks.
    m_table->ExitGame();
    // The leave is refused, not put off: it has to be asked for again after the box is answered.
    EXPECT_EQ(m_table->m_exitState, 0);
    // The yes button, released.
    Click(40, 362);
    // The second pass makes sure that the answer is not sent again.
    Pass();
    Pass();
    std::vector<std::string> const sent = Received(SlotAllocNode);
    EXPECT_EQ(Count(sent, "RequestAnswer"), 1) << ::testing::PrintToString(sent);
    // The answer holds the request id and 1 for yes. The empty case is handled because a failed
    // EXPECT above does not stop the test, and front() needs an element.
    EXPECT_NE(sent.empty() ? std::string::npos : sent.front().find("45, 1"), std::string::npos);
    EXPECT_TRUE(m_table->Called("MsgBoxButtonPressed"));
    m_table->ExitGame();
    EXPECT_EQ(m_table->m_exitState, 1);
}

TEST_F(ClientTableTest, PlayerStatusBlocks)
{
    ASSERT_EQ(Start(0, 3), 1);
    Join();
    Posted posted({ "UpdateBetLimits", "Player.PlayerLimitExceeded", "CasinoMenu.GameTimer" });
    m_table->GetPlayerConnection(1)->m_user = 12;
    m_table->GetPlayerConnection(0)->m_user = kPlayer;

    // The count before the packets; the checks below compare with it, as the join may already have
    // changed it.
    int const before = m_table->m_statusChanges;
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nT\nD = 1\nD = 2\nD = 3\n}\n");
    // The three texts after Locked are posted in the order first, third, second: a, b, c becomes a
    // c b.
    SendItems(PlayerNode,
        "{ = PrivatePlayerData, PlNode, 7, 0\nBetLimitUpdate\nBalance = 100\n"
        "RemainingLossLimit = 50\nRemainingWagerLimit = 80\nLocked = a, b, c\n}\n");
    // The money block is handled and the T block behind it is skipped, so the bubbles keep the 1,
    // 2, 3 of the first packet.
    SendItems(
        PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nM\nD = 10\nD = 20\nD = 30\nT\nD = 9\nD = 9\nD = 9\n}\n");
    Pass();
    // One pass reads all three packets but counts a single status change.
    EXPECT_EQ(m_table->m_statusChanges, before + 1);
    EXPECT_EQ(m_table->m_thinkBubble, std::vector<int32_t>({ 1, 2, 3 })) << "M before T: only the money";
    EXPECT_EQ(m_table->m_balance[2], xmoney(30));
    // The smaller of the two remaining limits, 50 and 80, applies.
    EXPECT_EQ(m_table->GetBetLimit(0), xmoney(50));

    SendItems(PlayerNode,
        "{ = PrivatePlayerData, PlNode, 7, 0\nBetLimitUpdate\nBalance = 100\n"
        "RemainingLossLimit = 50\nRemainingWagerLimit = 80\n}\n");
    Pass();
    EXPECT_EQ(m_table->m_statusChanges, before + 1) << "a limit update alone changes no status";

    // Carries one user id per slot. Slot 1 is already held by 12, and the differing 17 does not
    // replace it.
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nPI\nD = 0\nD = 17\nD = 0\n}\n");
    // The first number is posted as a flag: 2 comes out as 0.
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nGameTimer = 2, 15\n}\n");
    Pass();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(m_table->GetPlayerConnection(1)->m_user, 12);
    EXPECT_EQ(m_table->GetPlayerConnection(2)->m_user, 0);
    EXPECT_EQ(m_table->m_playerIdsReceived, 1);
    // The second limit packet has no Locked item and so posts only the limits, not the limit
    // message.
    EXPECT_EQ(posted.m_seen,
        std::vector<std::string>(
            { "UpdateBetLimits 100.0000000000 50.0000000000 80.0000000000", "Player.PlayerLimitExceeded a c b",
                "UpdateBetLimits 100.0000000000 50.0000000000 80.0000000000", "CasinoMenu.GameTimer 0 15" }));

    // "MJ": slot 2 takes the limits of the same user's slot 0.
    m_table->GetPlayerConnection(2)->m_user = kPlayer;
    m_table->m_lossLimit[0] = xmoney(100);
    // -1 means no limit and must be copied to the other seat as it is.
    m_table->m_wagerLimit[0] = xmoney(-1);
    // The pair is a slot and its money: slot 2 gets 40.
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nMJ\nD = 2, 40\n}\n");
    // A nickname for a user on two slots.
    SendItems(PlayerNode, "{ = PlayerData, GetNickname, 7, 0\nNick = Ally\n}\n");
    Pass();
    EXPECT_EQ(m_table->m_lossLimit[2], xmoney(100));
    EXPECT_EQ(m_table->m_wagerLimit[2], xmoney(-1));
    EXPECT_EQ(m_table->m_balance[2], xmoney(40));
    EXPECT_EQ(m_table->m_names[0], "Ally");
    EXPECT_EQ(m_table->m_names[2], "Ally");
}

TEST_F(ClientTableTest, LimitsMaximumBetAndCash)
{
    ASSERT_EQ(Start(0, 3), 1);
    struct Case {
        char const* loss;
        char const* wager;
        char const* balance;
        char const* limit;
        char const* maxBet;
    };
    // The bet limit is the smaller of the loss and wager limits, where -1 stands for none: 50 and
    // 80 give 50, -1 and 80 give 80. The highest bet is then held to the balance, so a limit of 50
    // with 30 in hand gives 30, and without limits the whole 300 may be bet.
    Case const cases[] = {
        { "50", "80", "300", "50", "50" },
        { "-1", "80", "300", "80", "80" },
        { "50", "-1", "300", "50", "50" },
        { "-1", "-1", "300", "-1", "300" },
        { "50", "80", "30", "50", "30" },
    };
    for (Case const& c : cases) {
        m_table->m_lossLimit[0] = xmoney(c.loss);
        m_table->m_wagerLimit[0] = xmoney(c.wager);
        m_table->m_balance[0] = xmoney(c.balance);
        EXPECT_EQ(m_table->GetBetLimit(0), xmoney(c.limit)) << c.loss << " " << c.wager;
        EXPECT_EQ(m_table->GetMaxBet(0), xmoney(c.maxBet)) << c.loss << " " << c.wager << " " << c.balance;
    }
    // Without a slot there is no limit to report, yet nothing may be bet: -1 here and 0 for the
    // highest bet.
    EXPECT_EQ(m_table->GetBetLimit(-1), xmoney(-1));
    EXPECT_EQ(m_table->GetMaxBet(-1), xmoney(0));
    EXPECT_EQ(m_table->GetCash(), xmoney(0)) << "no seat";
    EXPECT_EQ(m_table->GetMaxBet(), xmoney(0));

    m_table->GetPlayerConnection(0)->m_user = kPlayer;
    m_table->m_balance[0] = xmoney(100);
    m_table->m_totalBet = xmoney(40);
    // The balance of 100 less the 40 already staked. CheckCash accepts exactly that amount and
    // refuses a cent more.
    EXPECT_EQ(m_table->GetCash(), xmoney(60));
    EXPECT_EQ(m_table->CheckCash(xmoney("60")), 1);
    EXPECT_EQ(m_table->CheckCash(xmoney("60.01")), 0);

    m_table->GetPlayerConnection(0)->m_playing = 1;
    // The player is seated and playing, but a started table stays in reconnect mode until the join
    // ends it. The test clears the mode by hand.
    EXPECT_EQ(m_table->IsAllowedToBet(), 0) << "while reconnecting";
    m_table->m_reconnectMode = 0;
    EXPECT_EQ(m_table->IsAllowedToBet(), 1);
    m_table->m_messageMode = 0;
    ASSERT_EQ(m_table->ShowMaxRoundMsg(), 1);
    EXPECT_EQ(m_table->IsAllowedToBet(), 0) << "under a box";
}

TEST_F(ClientTableTest, PracticeMoneyWithAndWithoutADefaultAmount)
{
    struct Case {
        char const* defaultMoney;
        int32_t mode;
    };
    // (Without a default first: the string lists of a file name stay with the process.)
    Case const cases[] = { { nullptr, 7 }, { "500.00", 3 } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        WriteMessageResources(c.defaultMoney);
        ASSERT_EQ(Start(), 1);
        Join(c.mode);
        // Three passes are enough for the money step to send its request and, with a default
        // amount, to finish.
        for (int i = 0; i < 3; ++i)
            Pass();
        std::vector<std::string> const sent = Received(PlayerNode);
        if (c.defaultMoney) {
            // With a default the client sets the amount itself, shows its box and is settled
            // without waiting for an answer.
            EXPECT_EQ(Count(sent, "SetForPracticeMoney"), 1) << ::testing::PrintToString(sent);
            EXPECT_NE(sent.front().find("500"), std::string::npos);
            ASSERT_NE(m_table->m_practiceMoneyBox, nullptr);
            EXPECT_EQ(m_table->m_practiceMoneyBox->GetID(), 350);
            EXPECT_EQ(m_table->m_practiceMoneyState, 3);
        } else {
            // Without a default it asks the server and stays in state 1 until the answer comes.
            // Meanwhile the client state machine does not leave 0.
            EXPECT_EQ(Count(sent, "GetForPracticeMoney"), 1) << ::testing::PrintToString(sent);
            EXPECT_EQ(m_table->m_practiceMoneyState, 1);
            EXPECT_EQ(m_table->m_clientState, 0) << "held until settled";
            SendItems(PlayerNode, "{ = PrivatePlayerData, PracticeMoney, 7, 0\nPracticeMoney = 1000\n}\n");
            Pass();
            EXPECT_EQ(m_table->m_practiceMoneyState, 3);
            // Settling and the first step of the state machine take one pass each.
            Pass();
            EXPECT_EQ(m_table->m_clientState, 1);
        }
        m_table->ExitTable();
        m_table.reset();
        m_timeServer.reset();
    }
}

TEST_F(ClientTableTest, PlayerProtectionAndButtonsDisabledMessages)
{
    ASSERT_EQ(Start(), 1);
    Join(1);
    Posted posted({ "ClientGame.ButtonsDisabledDialog.Open" });
    m_table->GetPlayerConnection(0)->m_user = kPlayer;
    m_table->m_lossLimit[0] = xmoney(25);

    // The message without an argument and the one that is no number send nothing; only the 30
    // becomes a request.
    Post("Player.PP.SessionLimitUpdated");
    Post("Player.PP.SessionLimitUpdated", { "abc" });
    Post("Player.PP.SessionLimitUpdated", { "30" });
    Post("ButtonsDisabledDialog.Open");
    // The second request to open the dialog must not post a second message.
    Post("ButtonsDisabledDialog.Open");
    msgcoord::Coordinator::Instance().ProcessQueue();
    // The first run handles the messages above, which queue new ones; the second run delivers
    // those to the listener.
    msgcoord::Coordinator::Instance().ProcessQueue();
    std::vector<std::string> const sent = Received(PlayerNode);
    ASSERT_EQ(Count(sent, "SetSessionLimit"), 1) << ::testing::PrintToString(sent);
    EXPECT_NE(sent.front().find("NewLimit = 30"), std::string::npos) << sent.front();
    EXPECT_EQ(posted.m_seen, std::vector<std::string>({ "ClientGame.ButtonsDisabledDialog.Open 25.0000000000" }));
}

TEST_F(ClientTableTest, SubscribedMessagesFromOutsideChangeNothing)
{
    ASSERT_EQ(Start(), 1);
    Join(5);
    Posted posted({ "ClientGame.ButtonsDisabledDialog.Open" });
    m_table->GetPlayerConnection(0)->m_user = kPlayer;
    m_table->m_lossLimit[0] = xmoney(25);
    m_table->m_tableMode = 1;
    // Empties both nodes of the join's traffic, so that the later checks for silence mean
    // something.
    Received(PlayerNode);
    Received(SlotAllocNode);
    char const* const names[] = { "TournamentBusiness.TournamentEnded", "TournamentBusiness.TournamentCancelled",
        "TournamentBusiness.TournamentNoRoundsLeft", "TournamentBusiness.TournamentOutOfMoney",
        "TournamentBusiness.TournamentForceLeave", "CashierLauncher.Launch", "CashierLauncher.Stop",
        "TournamentBusiness.TournamentRebuy.Success", "ButtonsDisabledDialog.Open", "Player.PP.SessionLimitUpdated",
        "Player.PP.RealityCheckUpdated" };
    // The 30 is a valid limit, so a limit message is ignored here for its origin and not for its
    // argument.
    for (char const* name : names)
        PostOutside(name, { "30" });
    msgcoord::Coordinator::Instance().ProcessQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_FALSE(m_table->IsTournamentEnded());
    EXPECT_FALSE(m_table->IsInRebuyMode());
    EXPECT_FALSE(m_table->IsInCashier());
    EXPECT_EQ(m_table->m_exitState, 0);
    EXPECT_TRUE(Received(PlayerNode).empty());
    EXPECT_TRUE(Received(SlotAllocNode).empty());
    EXPECT_TRUE(posted.m_seen.empty());

    // The same names from inside do take effect, which shows that the table was listening all
    // along.
    Post("CashierLauncher.Launch");
    Post("TournamentBusiness.TournamentEnded");
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_TRUE(m_table->IsInCashier());
    EXPECT_TRUE(m_table->IsTournamentEnded());
}

TEST_F(ClientTableTest, LeavingWaitsForTheExitSignal)
{
    FakeClock clock;
    clock.Freeze();
    ASSERT_EQ(Start(), 1);
    Join(1);
    ASSERT_EQ(m_table->SendLeaveMsg(), 1);
    EXPECT_EQ(m_table->m_exitState, 1);
    // A leave without a seat is sent with slot -1.
    EXPECT_EQ(Count(Received(SlotAllocNode), "Slot = -1"), 1);
    SendItems(SlotAllocNode, "Exit\nId = 8\n");
    Pass();
    EXPECT_EQ(m_table->m_exitState, 1) << "another player's exit";
    clock.Advance(30000);
    // The wait ends on reaching 30 s exactly, and the pass returns 0.
    EXPECT_EQ(Pass(), 0) << "no exit signal in 30 s";
    EXPECT_TRUE(m_log.Contains("CClientTableBase::WaitForExitSignal: Timeout."));
    // A later wait starts afresh.
    clock.Advance(1000);
    // The timeout also reset the wait; had it gone on from the old start, this pass at 31 s would
    // end the table again.
    EXPECT_EQ(Pass(), 1);
    m_table->UseDelayedExit(2000);
    SendItems(SlotAllocNode, "Exit\nId = 7\n");
    Pass();
    // With a delay set, the exit signal leads to state 4 first instead of 3.
    EXPECT_EQ(m_table->m_exitState, 4);
    // Exactly 2000 ms are not enough: the delay must be exceeded, so the one extra millisecond
    // decides.
    clock.Advance(2000);
    Pass();
    EXPECT_EQ(m_table->m_exitState, 4);
    clock.Advance(1);
    Pass();
    EXPECT_EQ(m_table->m_exitState, 3);
    EXPECT_EQ(m_table->WantExit(), 1);
}

TEST_F(ClientTableTest, MaxRoundAndDepositButtonsSetTheWishes)
{
    ASSERT_EQ(Start(), 1);
    Join(1);
    m_table->m_messageMode = 0;
    ASSERT_EQ(m_table->ShowMaxRoundMsg(), 1);
    Click(40, 362);
    Pass();
    EXPECT_EQ(m_table->m_maxRoundBox, nullptr);
    // The box's first button means play again: it starts the normal leave and leaves the wish for
    // a restart behind.
    EXPECT_EQ(m_table->WantRestart(), 1);
    EXPECT_EQ(m_table->m_exitState, 1);
    EXPECT_EQ(Count(Received(SlotAllocNode), "DeAllocateSlot"), 1);

    // The cancel button of a second box only closes it.
    m_table->m_exitState = 0;
    // Leaving changed these fields; they are set back by hand so that the second box opens on a
    // joined table.
    m_table->m_joinFlag = 1;
    ASSERT_EQ(m_table->ShowMaxRoundMsg(), 1);
    Click(130, 362);
    Pass();
    EXPECT_EQ(m_table->m_maxRoundBox, nullptr);
    EXPECT_EQ(m_table->m_exitState, 0);
    EXPECT_EQ(m_table->WantCashier(), 0);
}

TEST_F(ClientTableTest, ATournamentForceLeaveInsideABonusGameLeavesAtOnce)
{
    ASSERT_EQ(Start(), 1);
    Join(5);
    Received(SlotAllocNode);
    Post("TournamentBusiness.TournamentEnded");
    Post("TournamentBusiness.TournamentForceLeave");
    msgcoord::Coordinator::Instance().ProcessQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(m_table->m_exitState, 1) << "outside a bonus game: the normal leave";

    m_table->m_exitState = 0;
    m_table->m_joinFlag = 1;
    // Inside a bonus game the same message skips the wait for the exit signal and goes straight to
    // 3.
    m_table->SetInTournamentBonusGame(true);
    Post("TournamentBusiness.TournamentForceLeave");
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(m_table->m_exitState, 3);
    // One from each leave, since the node was not read in between.
    EXPECT_EQ(Count(Received(SlotAllocNode), "DeAllocateSlot"), 2);
}

TEST_F(ClientTableTest, AutoTestPlayTimeFromItsFile)
{
    ASSERT_EQ(Start(), 1);
    struct Case {
        char const* text;
        bool valid;
    };
    // Anything but a positive number gives -1. 2147483000 is refused as well: it has 647 left to
    // the largest int32_t, while the valid 500 comes back raised by 500 to 999.
    Case const cases[] = { { nullptr, false }, { "", false }, { "0", false }, { "-5", false }, { "abc", false },
        { "2147483000", false }, { "500", true } };
    for (Case const& c : cases) {
        std::string const path = m_folder.Path() + "/autotestplay.txt";
        // Removes the file of the case before, so that the case without text really finds none.
        std::remove(path.c_str());
        if (c.text)
            Put("autotestplay.txt", c.text);
        int32_t const time = m_table->ReadMaxAutoTestPlayTime();
        if (c.valid) {
            EXPECT_GE(time, 1000) << c.text;
            EXPECT_LT(time, 1500) << c.text;
        } else {
            EXPECT_EQ(time, -1) << (c.text ? c.text : "no file");
        }
    }
}

TEST_F(ClientTableTest, AnAutoCloseBoxGoesAwayByItself)
{
    // The window 22 and the text control 12 defined here are the numbers looked up below.
    Put("xrs/message.xrs",
        "{ = Defines\nIDW_NOTE = 22\nIDC_TEXT = 12\n}\n{ = Window, IDW_NOTE\n"
        "Create = 0, 0, 0, 200, 100, 0\n{ = Static, IDC_TEXT\nCreate = \"\", 10, 10, 180, 20\n}\n}\n");
    ASSERT_EQ(CreateAutoCloseMessageBox("Gone soon", 100, 0), 1);
    ASSERT_NE(Manager().GetWindow(22), nullptr);
    EXPECT_EQ(Manager().GetWindow(22)->GetCntrl(12)->GetText(), "Gone soon");
    // The box closes only while frames are run; the bound of 100 keeps a box that stays open from
    // hanging the test.
    for (int i = 0; i < 100 && Manager().GetWindow(22); ++i)
        Frames(1);
    EXPECT_EQ(Manager().GetWindow(22), nullptr);
    // A box that cannot be made is not left behind (ASan would see it).
    EXPECT_EQ(CreateAutoCloseMessageBox("No text control", 100, 0x0), 1);
    // Takes the text control out of the resource. The loop below waits for the box still open to
    // close, so that the last call has to build a new one.
    Put("xrs/message.xrs", "{ = Defines\nIDW_NOTE = 22\n}\n{ = Window, IDW_NOTE\nCreate = 0, 0, 0, 200, 100, 0\n}\n");
    for (int i = 0; i < 100 && Manager().GetWindow(22); ++i)
        Frames(1);
    EXPECT_EQ(CreateAutoCloseMessageBox("No text control", 100, 0), 0);
    EXPECT_TRUE(m_log.Contains("Couldn't create text control!"));
}

TEST_F(ClientTableTest, TheExitButtonLeavesOnlyWithoutAStartSlotPosition)
{
    ASSERT_EQ(Start(), 1);
    Join(1);
    Received(SlotAllocNode);
    // With a start slot position set, the exit button does not end the game; -1 stands for no
    // position and brings back the normal leave.
    m_table->SetStartSlotPos(2);
    m_table->ExitButtonPressed();
    EXPECT_FALSE(m_table->Called("ExitGame"));
    EXPECT_EQ(m_table->m_exitState, 0);
    m_table->SetStartSlotPos(-1);
    m_table->ExitButtonPressed();
    EXPECT_TRUE(m_table->Called("ExitGame"));
    EXPECT_EQ(m_table->m_exitState, 1);
    EXPECT_EQ(Count(Received(SlotAllocNode), "DeAllocateSlot"), 1);
}

TEST_F(ClientTableTest, ThePlayerHistoryOpensOnceJoinedAndClosesWhenThePlugInIsDone)
{
    // The plug-in is copied into the test's folder, which then becomes the program folder, before
    // the dialog is asked for.
    ASSERT_TRUE(m_folder.CopyIn(COMMON_FIXTURE_TALLYROLL, "libtallyroll.so"));
    platform::SetProgramFolderForTesting(m_folder.Path());
    ASSERT_EQ(Start(), 1);
    // Opening needs a joined table, no running animation and no history already open. Each refusal
    // below lacks just one of these.
    EXPECT_EQ(m_table->CreatePlayerHistoryDialog(), 0) << "not joined";
    Join(1);
    m_table->BeginAnimation(1);
    EXPECT_EQ(m_table->CreatePlayerHistoryDialog(), 0) << "while animating";
    m_table->EndAnimation();
    EXPECT_EQ(m_table->CreatePlayerHistoryDialog(), 1);
    EXPECT_EQ(m_table->IsPlayerHistoryVisible(), 1);
    EXPECT_EQ(m_table->CreatePlayerHistoryDialog(), 0) << "one at a time";
    // The plug-in is done on its third pass.
    Pass();
    Pass();
    EXPECT_EQ(m_table->IsPlayerHistoryVisible(), 1);
    // Two passes leave it open; the third closes it without any call from the test.
    Pass();
    EXPECT_EQ(m_table->IsPlayerHistoryVisible(), 0);
    platform::SetProgramFolderForTesting("");
}

TEST_F(ClientTableTest, NicknameAndIconChangesGoOutOnThePlayerNode)
{
    // A table that was not started has no nodes yet, so both requests must report 0 instead of
    // sending.
    TestClientGame unstarted;
    EXPECT_EQ(unstarted.SendChangeNickname("Ally"), 0) << "no player node";
    EXPECT_EQ(unstarted.SendChangePlayerIcon(3), 0);

    ASSERT_EQ(Start(), 1);
    Received(PlayerNode);
    // A name of 40 letters is cut, not refused, so the call still returns 1.
    ASSERT_EQ(m_table->SendChangeNickname(std::string(40, 'n')), 1);
    ASSERT_EQ(m_table->SendChangePlayerIcon(17), 1);
    std::vector<std::string> const sent = Received(PlayerNode);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("SetNickname"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("NickName = " + std::string(31, 'n') + "\n"), std::string::npos) << "cut to 31: " << sent[0];
    EXPECT_EQ(sent[0].find(std::string(32, 'n')), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("SetPlayerIcon"), std::string::npos) << sent[1];
    EXPECT_NE(sent[1].find("PlayerIcon = 17"), std::string::npos) << sent[1];
}

TEST_F(ClientTableTest, TournamentIconAndAvatarBlocks)
{
    ASSERT_EQ(Start(0, 3), 1);
    Join(1);
    Posted posted({ "TournamentBusiness.UpdatePlayer" });
    // The same user sits on slots 0 and 2, so a single avatar chunk has to change both.
    m_table->GetPlayerConnection(0)->m_user = kOther;
    m_table->GetPlayerConnection(2)->m_user = kOther;

    // Without "PlayerInfo" nothing is posted and the restart mode stays on
    // for the avatar chunk after it.
    SendItems(PlayerNode,
        "{ = PrivatePlayerData, PlNode, 7, 0\nTournamentInfo\n}\n{ = PlayerData, GetPlayerIcon, 8, 0\nAvatar = 6\n}\n");
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nTournamentInfo\nPlayerInfo = 3, 1, 9, 12.5\n}\n");
    // A fourth value of -1 is left out of the posted message, which then ends after 4 2 8.
    SendItems(PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nTournamentInfo\nPlayerInfo = 4, 2, 8, -1\n}\n");
    Pass();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(posted.m_seen,
        std::vector<std::string>(
            { "TournamentBusiness.UpdatePlayer 3 1 9 12.5000000000", "TournamentBusiness.UpdatePlayer 4 2 8" }));
    EXPECT_TRUE(m_table->Called("ChangePlayerIcon 8 6"));
    EXPECT_EQ(m_table->m_restartModeAtIcon, 1);
    EXPECT_EQ(m_table->m_icon, std::vector<int32_t>({ 6, 0, 6 })) << "every seat of that user";

    // A chunk without its avatar is refused.
    SendItems(
        PlayerNode, "{ = PrivatePlayerData, PlNode, 7, 0\nServerMsg = hi\n}\n{ = PlayerData, GetPlayerIcon, 8, 0\n}\n");
    Pass();
    EXPECT_TRUE(m_log.Contains("Failed to get avatar in private chunk."));

    struct Case {
        char const* item;
        int32_t slot;
        int32_t icon;
        int32_t flags;
        char const* name;
        int32_t secondary;
    };
    // An item holds slot, icon, flags and name. Flags containing 4 mark a secondary seat: 4, 5 and
    // 6 give 1, while 2 and 0 give 0 and also clear an earlier mark. The name of 33 characters is
    // cut to 30.
    Case const cases[] = {
        { "D = 1, 5, 4, \"Bob\"", 1, 5, 4, "Bob", 1 },
        { "D = 1, 7, 2, \"Bobby\"", 1, 7, 2, "Bobby", 0 },
        // The server adds 4 to the user's sex for a secondary seat.
        { "D = 1, 7, 5, \"Bob\"", 1, 7, 5, "Bob", 1 },
        { "D = 1, 7, 6, \"Bob\"", 1, 7, 6, "Bob", 1 },
        { "D = 2, 3, 0, \"123456789012345678901234567890XYZ\"", 2, 3, 0, "123456789012345678901234567890", 0 },
    };
    for (Case const& c : cases) {
        SendItems(PlayerNode, std::string("{ = PrivatePlayerData, PlNode, 7, 0\nIC\n") + c.item + "\n}\n");
        Pass();
        EXPECT_EQ(m_table->m_icon[size_t(c.slot)], c.icon) << c.item;
        EXPECT_EQ(m_table->m_iconFlags[size_t(c.slot)], c.flags) << c.item;
        EXPECT_EQ(m_table->m_names[size_t(c.slot)], c.name) << c.item;
        EXPECT_EQ(m_table->GetPlayerConnection(c.slot)->m_secondarySeat, c.secondary) << c.item;
    }
    // Each bad item must leave the icons as they are: slot 3 of a table with three, slot -1, and
    // an item without its name.
    std::vector<int32_t> const icons = m_table->m_icon;
    for (char const* bad : { "D = 3, 1, 0, \"x\"", "D = -1, 1, 0, \"x\"", "D = 1, 1, 0" }) {
        SendItems(PlayerNode, std::string("{ = PrivatePlayerData, PlNode, 7, 0\nIC\n") + bad + "\n}\n");
        Pass();
        EXPECT_EQ(m_table->m_icon, icons) << bad;
    }
    EXPECT_TRUE(m_log.Contains("Can't get icon on playernode"));
}

TEST_F(ClientTableTest, TheDepositBoxLeadsToTheCashier)
{
    ASSERT_EQ(Start(), 1);
    Join(1);
    Received(SlotAllocNode);
    CPlayerConnection* seat = m_table->GetPlayerConnection(0);
    seat->m_user = kPlayer;
    seat->m_playing = 1;
    m_table->m_messageMode = 1;
    m_table->m_money = xmoney(40);
    // Checked before the box opens, so that the refusal after it can be put down to the box.
    EXPECT_EQ(m_table->IsAllowedToBet(), 1);
    ASSERT_EQ(m_table->ShowDepositMsg(), 1);
    EXPECT_EQ(m_table->IsAllowedToBet(), 0) << "under the deposit box";
    Click(40, 362);
    Pass();
    EXPECT_EQ(m_table->m_depositBox, nullptr);
    // The remembered amount is given up on the way to the cashier.
    EXPECT_EQ(m_table->m_money, xmoney(-1));
    // This box asks for the cashier and not for a restart, the reverse of the button in the box
    // for the highest round.
    EXPECT_EQ(m_table->WantCashier(), 1);
    EXPECT_EQ(m_table->WantRestart(), 0);
    EXPECT_EQ(m_table->m_exitState, 1);
    EXPECT_EQ(Count(Received(SlotAllocNode), "DeAllocateSlot"), 1);
}

TEST_F(ClientTableTest, InCreateModeTheJoinPausesUntilTheStateMachineStarts)
{
    // 2 alone turns on the create mode.
    ASSERT_EQ(Start(2), 1);
    EXPECT_EQ(m_table->m_createMode, 1);
    ASSERT_TRUE(PassUntil([&] { return Count(Received(SlotAllocNode), "RequestTimeDiff") > 0; }));
    AnswerTimeDiff(kPlayer, 1, 1);
    // The measurement ends; the state machine starts as if joined and
    // clears the create mode, and no reconnect request went out before.
    bool reconnectSent = false;
    ASSERT_TRUE(PassUntil([&] {
        // Received empties the node on each call, so an earlier find has to be kept over the
        // passes.
        reconnectSent = reconnectSent || Count(Received(SlotAllocNode), "RequestReconnect") > 0;
        return m_table->m_clientState == 1;
    }));
    EXPECT_FALSE(reconnectSent);
    EXPECT_EQ(m_table->m_createMode, 0);
    EXPECT_TRUE(m_table->m_windowShown);
    // The window is up although the join is not complete, which is what sets this mode apart.
    EXPECT_EQ(m_table->m_joinFlag, 0);

    // Now the reconnect request goes out and the machine waits for the join.
    ASSERT_TRUE(PassUntil([&] { return Count(Received(SlotAllocNode), "RequestReconnect") > 0; }, 5));
    int const waiting = m_table->m_waiting;
    Pass();
    // The machine has started but now holds: the pass only adds to m_waiting, and the client state
    // stays 1 until the reconnect is answered.
    EXPECT_EQ(m_table->m_waiting, waiting + 1);
    EXPECT_EQ(m_table->m_clientState, 1);
    SendItems(SlotAllocNode, "RequestReconnectAnswer\nId = 7\nAnswer = 1\n");
    ASSERT_TRUE(PassUntil([&] { return m_table->m_joinFlag != 0; }));
}

TEST_F(ClientTableTest, ButtonsAreEnabledDisabledAndHiddenOnTheirDialog)
{
    ASSERT_EQ(Start(), 1);
    m_table->m_messageMode = 0;
    ASSERT_EQ(m_table->ShowMaxRoundMsg(), 1);
    CDialog* box = m_table->m_maxRoundBox.get();
    CControlBase* ok = box->GetCtrl(101);
    ASSERT_NE(ok, nullptr);

    EXPECT_EQ(CClientTableBase::DisableBtn(box, 101), 1);
    EXPECT_EQ(ok->GetState(), XGUI_DISABLED);
    EXPECT_EQ(CClientTableBase::EnableBtn(box, 101), 1);
    EXPECT_EQ(ok->GetState(), XGUI_RELEASED);
    // Cleared first, so that the area found below can only have been added by HideBtn.
    Render::Instance().GetClipRegion().Clear();
    EXPECT_EQ(CClientTableBase::HideBtn(box, 101), 1);
    EXPECT_EQ(ok->GetState(), XGUI_HIDDEN);
    EXPECT_TRUE(
        Render::Instance().GetClipRegion().IsWithinRegion({ ok->GetX(), ok->GetY(), ok->GetWidth(), ok->GetHeight() }));

    // Neither an unknown control nor a missing dialog may crash; both give 0. The cast gives the
    // list a single element type.
    for (CDialog* dialog : { box, static_cast<CDialog*>(nullptr) }) {
        EXPECT_EQ(CClientTableBase::EnableBtn(dialog, 999), 0);
        EXPECT_EQ(CClientTableBase::DisableBtn(dialog, 999), 0);
        EXPECT_EQ(CClientTableBase::HideBtn(dialog, 999), 0);
    }
}
