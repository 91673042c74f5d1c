/*
 * Starts a server table inside the test and plays it through its life: opening and closing, a full
 * round, time-outs, messages and clocks. A typical test writes a table record, connects the peers,
 * starts the table, seats users and then alternates clock steps with Pump, so that time and
 * handler passes move the state machine. What the table did is read from the packets its peers
 * received, from its fields and from its log. Reading a peer empties it, so a Received call whose
 * result is dropped clears the ground for the next check.
 */
#include "servertablefixture.h"

#include "wirelink/comm/commremoteserver.h"

#include <gtest/gtest.h>

namespace tp = tableprotocol;

namespace {
// Plain substring search: expected packet texts need to hold only the items a test cares about,
// while item order inside the given part still counts.
bool Contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }
} // namespace

// Starts the table three times over one record: in mode 0, in mode 5 without the global game
// configuration, and in mode 5 with the test hook set. Only the last one has a listen server.
TEST_F(ServerTableTest, InitOpensTheDatabaseAndListensOnlyWhenAsked)
{
    CreateTableRecord(3);
    ASSERT_EQ(StartTable(0), 1);
    EXPECT_NE(m_table->GetDatabase(), nullptr);
    EXPECT_EQ(m_table->GetMode(), 0);
    EXPECT_EQ(m_table->GetListenServer(), nullptr);
    EXPECT_TRUE(m_table->TickComms());
    EXPECT_EQ(m_table->m_tableMode, 3) << "the table record is read from the database";
    // Without user processes there is nothing whose loss takes the table down.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(m_table->ServerHandler(), 1);
    // The old table is exited and dropped before the next start, since the fixture holds one table
    // at a time.
    m_table->ExitTable();
    m_table.reset();

    // Listening is reached only through the test hook; it takes a loopback port.
    ASSERT_EQ(StartTable(5), 0);
    EXPECT_TRUE(m_log.Contains("CTableBase::InitTable Unable to read server global game config (games.cfg)."));
    m_table->ExitTable();
    m_table.reset();
    CServerTableBase::SetGlobalServerGameConfigForTesting(1);
    // The result is kept in a variable so that the global hook is switched off before the
    // assertion. A failing ASSERT leaves the test at once and would otherwise leave the hook set
    // for later tests.
    int32_t const listening = StartTable(5);
    CServerTableBase::SetGlobalServerGameConfigForTesting(0);
    ASSERT_EQ(listening, 1);
    // A start with 5 is reported as mode 1, a start with 0 as mode 0.
    EXPECT_EQ(m_table->GetMode(), 1);
    ASSERT_NE(m_table->GetListenServer(), nullptr);
    EXPECT_NE(m_table->GetListenServer()->GetPort(), 0);
    EXPECT_FALSE(m_log.Contains("hunter2")) << "no line may hold the database password";
}

// Covers two places where Init can stop, the missing table record and the game's own ServerInit,
// and requires a log line for each as well as the result 0.
TEST_F(ServerTableTest, InitFailuresSayWhy)
{
    // No record of table 12.
    ASSERT_EQ(StartTable(0), 0);
    EXPECT_TRUE(m_log.Contains("GetTableInfo db call returned error:"));
    // A table whose Init failed is still exited before it is dropped.
    m_table->ExitTable();
    m_table.reset();

    CreateTableRecord(3);
    m_table = std::make_unique<TestServerGame>();
    // The failure has to be planted before InitTable runs, so the table is made by hand here
    // instead of through StartTable.
    m_table->m_serverInitResult = 0;
    EXPECT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 0);
    EXPECT_TRUE(m_log.Contains("CServerTableBase::Init: ServerInit failed"));
    // Exit frees what Init made, once.
    EXPECT_EQ(m_table->ExitTable(), 1);
    // The game's exit hook runs once even though its ServerInit reported failure.
    EXPECT_EQ(m_table->m_serverExits, 1);
    EXPECT_EQ(m_table->GetDatabase(), nullptr);
    m_table.reset();
}

// The state is forced to STATE_GAME with no seat taken, so the fall back to idle can only come
// from BeginNewRound itself.
TEST_F(ServerTableTest, BeginNewRoundWithoutPlayersGoesIdleAndSendsNothing)
{
    CreateTableRecord(3);
    Connect();
    ASSERT_EQ(StartTable(0), 1);
    m_table->SetState(CServerTableBase::STATE_GAME);
    m_table->BeginNewRound();
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_IDLE);
    EXPECT_EQ(m_table->m_newRounds, 0);
    Pump(3);
    // Walks the peers by their numeric order from PlayerNode to HistoryNode; a peer added outside
    // that range would not be looked at.
    for (int peer = PlayerNode; peer <= HistoryNode; ++peer)
        EXPECT_TRUE(Received(static_cast<Peer>(peer)).empty()) << peer;
}

// Follows one round from the sleeping table through betting and booking to the end of the
// presentation. Each clock step is chosen to land just before or just after a limit, so changing
// one step shifts the ones after it.
TEST_F(ServerTableTest, RoundCycleBetsBooksAndPresents)
{
    CreateTableRecord(7);
    FakeClock clock;
    Connect();
    ASSERT_EQ(StartTable(0), 1);
    m_table->SetBetTimeout(20);
    // Seats are handled while the table sleeps; the round cycle waits.
    m_table->ServerSleep(5000);
    Seat(m_alice, 0);
    Seat(m_bob, 1);
    Seat(m_alice, 2); // a secondary seat that will not bet
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_IDLE);

    // State 0 with players begins a round; state 1 announces it.
    clock.Advance(6000);
    // 6000 ms is past the 5000 ms sleep, so these passes can begin the round.
    Pump(3);
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_BETTING);
    std::vector<std::string> const table = Received(TableNode);
    // The order is part of the expectation: client state 1, then the announcement, then client
    // state 2. The announced time-out is the 20 s that was set, without the extra time the table
    // adds for itself.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(Contains(table[0], "ChangeClientState = 1"));
    EXPECT_TRUE(Contains(table[1], "Command = NewRound")) << table[1];
    EXPECT_TRUE(Contains(table[1], "TimeOut = 20"));
    EXPECT_TRUE(Contains(table[1], "ServerTime = "));
    EXPECT_TRUE(Contains(table[1], "RoundID = 1"));
    EXPECT_TRUE(Contains(table[2], "ChangeClientState = 2"));
    EXPECT_EQ(m_table->m_halfTimeMark, 20000);
    EXPECT_EQ(m_table->m_newRounds, 1);

    // Bets of the two primary seats; the secondary seat is released once
    // 20000 ms of the 30 s are left.
    Send(TableNode, [](CKCBL& kcbl) { kcbl.NewItem("Bet", KLONG, 0, KEND); });
    Pump();
    // 9 s of the 30 s are gone, so 21000 ms are left, still above the mark of 20000.
    clock.Advance(9000);
    Pump(3);
    EXPECT_NE(m_table->GetPlayerConnection(2)->m_user, 0) << "still 21 s left";
    // Now 10500 ms have passed and 19500 are left, which is below the mark, so the seat without a
    // bet goes.
    clock.Advance(1500);
    Pump(3);
    EXPECT_EQ(m_table->GetPlayerConnection(2)->m_user, 0);
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "DeallocateSlot"));
    // With seat 2 released, Bob's bet on slot 1 is the last one missing, and betting closes long
    // before its time is up.
    Send(TableNode, [](CKCBL& kcbl) { kcbl.NewItem("Bet", KLONG, 1, KEND); });
    Pump();

    // All bets close betting; state 4 sends the bubbles, client state 3 and the table information.
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_PRESENTATION);
    EXPECT_EQ(m_table->m_tableInfos, 1);
    EXPECT_TRUE(Contains(ReceivedText(TableNode), "ChangeClientState = 3"));
    ASSERT_EQ(m_table->m_booked.size(), 2u);
    EXPECT_TRUE(m_table->m_booked[0] && m_table->m_booked[1]);
    // Alice starts with 1000, so the booked round leaves her 15 ahead.
    EXPECT_EQ(Cash(m_alice), xmoney(1015));
    EXPECT_EQ(Cash(m_bob), xmoney(515));

    // The presentation ends after 20 s when nobody reports.
    clock.Advance(19000);
    // 19 s is short of the 20 s limit; the next step brings it to 20.5 s.
    Pump(3);
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_PRESENTATION);
    clock.Advance(1500);
    Pump(2);
    EXPECT_EQ(m_table->m_presentationTimeOuts, 1);
    EXPECT_NE(m_table->GetState(), CServerTableBase::STATE_PRESENTATION);
}

// One user holds seats 0 and 3, and a single report has to count for both, otherwise the
// presentation would wait for the second seat until its time-out.
TEST_F(ServerTableTest, PresentationDoneOfAUserOnTwoSeatsEndsThePresentation)
{
    CreateTableRecord(3);
    FakeClock clock;
    Connect();
    ASSERT_EQ(StartTable(0), 1);
    m_table->SetBetTimeout(20);
    m_table->ServerSleep(5000);
    Seat(m_alice, 0);
    Seat(m_alice, 3);
    clock.Advance(6000);
    Pump(3);
    ASSERT_EQ(m_table->GetState(), CServerTableBase::STATE_BETTING);
    // The client takes the round's session index from the announcement;
    // the table drops packets of the last round's.
    Received(TableNode);
    Send(TableNode, [](CKCBL& kcbl) { kcbl.NewItem("Bet", KLONG, 0, KEND); });
    Pump(5);
    Send(TableNode, [](CKCBL& kcbl) { kcbl.NewItem("Bet", KLONG, 3, KEND); });
    Pump(5);
    ASSERT_EQ(m_table->GetState(), CServerTableBase::STATE_PRESENTATION);
    Received(TableNode);

    // A packet of another kind is dropped; one "PresentationDone" frees both seats.
    Send(TableNode, [](CKCBL& kcbl) { kcbl.NewItem("Chat", KSTRING, "hi", KEND); });
    Pump();
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_PRESENTATION);
    // The report is two items, the keyword without a value and then the user id it speaks for.
    Send(TableNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kPresentationDone, KEND);
        kcbl.NewItem(tp::kUserId, KLONG, static_cast<int32_t>(m_alice), KEND);
    });
    Pump();
    // The clock has not moved since betting began, so the packet alone ended the presentation.
    EXPECT_EQ(m_table->m_presentationTimeOuts, 0);
    EXPECT_EQ(m_table->m_newRounds, 2) << "the game went on to the next round";
    EXPECT_TRUE(m_log.Contains("PresentationDone received from PlayerID:" + std::to_string(m_alice)));
}

// Seat 1 is Alice's secondary seat and the only one with a bet. The test shows what the betting
// time-out does with her two seats and with Bob, who did nothing.
TEST_F(ServerTableTest, UnbetSeatsSwapAndTimeOut)
{
    CreateTableRecord(3);
    FakeClock clock;
    Connect();
    ASSERT_EQ(StartTable(0), 1);
    m_table->SetBetTimeout(20);
    m_table->ServerSleep(5000);
    Seat(m_alice, 0);
    Seat(m_alice, 1); // secondary
    Seat(m_bob, 2);
    clock.Advance(6000);
    Pump(3);
    ASSERT_EQ(m_table->GetState(), CServerTableBase::STATE_BETTING);
    Received(TableNode);
    // Alice bets only on her secondary seat, Bob not at all.
    Send(TableNode, [](CKCBL& kcbl) { kcbl.NewItem("Bet", KLONG, 1, KEND); });
    // The bet must be taken before the clock jumps past the betting time.
    Pump(3);
    Received(SlotAllocNode);
    // 31 s is past the 30 s of betting time in a single step.
    clock.Advance(31000);
    Pump(3);

    // The seat with the bet became Alice's primary seat; the other one went.
    CPlayerConnection const* first = m_table->GetPlayerConnection(0);
    CPlayerConnection const* second = m_table->GetPlayerConnection(1);
    EXPECT_EQ(first->m_user, 0);
    EXPECT_EQ(second->m_user, static_cast<int32_t>(m_alice));
    // Her remaining seat must lose its secondary mark, or it would still count as an extra seat.
    EXPECT_EQ(second->m_secondarySeat, 0);
    EXPECT_EQ(m_table->GetPlayerConnection(2)->m_timeOuts, 1);
    // The two numbers are the seat and its count of time-outs so far.
    EXPECT_TRUE(m_log.Contains("Player Timeout: 2, 1"));

    // With max time-outs 1, Bob's seat goes at the next round with a stopped game timer.
    Pump(3);
    // 21 s runs out the 20 s presentation, so the next round can begin and drop Bob's seat.
    clock.Advance(21000);
    Pump(5);
    EXPECT_EQ(m_table->GetPlayerConnection(2)->m_user, 0);
    std::string const player = ReceivedText(PlayerNode);
    EXPECT_TRUE(Contains(player, "GameTimer = 0, 0")) << player;
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Reason = 0"));
}

// Calls the send methods directly, without a round, and compares the exact item texts. The steps
// share the seats set up halfway, so their order matters.
TEST_F(ServerTableTest, MessagesToPlayersAndSeatPublications)
{
    CreateTableRecord(3);
    Connect();
    ASSERT_EQ(StartTable(0), 1);

    // Refused before anything is sent.
    EXPECT_EQ(m_table->SendGameTimer(0, 1, 5), 0);
    // User 999 has no balance to read, so the call answers 0 and the player node stays empty.
    EXPECT_EQ(m_table->SendBetLimitUpdate(999, xmoney(-1), xmoney(-1), false, "", "", ""), 0);
    EXPECT_TRUE(m_log.Contains("SendBetLimitUpdate: failed to get balance for user 999"));
    EXPECT_TRUE(Received(PlayerNode).empty());

    // The lock texts go last and only while locked.
    ASSERT_EQ(m_table->SendBetLimitUpdate(static_cast<int32_t>(m_alice), xmoney(5), xmoney(-1), false, "", "", ""), 1);
    ASSERT_EQ(
        m_table->SendBetLimitUpdate(static_cast<int32_t>(m_alice), xmoney(0), xmoney(0), true, "2030", "op", "why"), 1);
    std::vector<std::string> const limits = Received(PlayerNode);
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_TRUE(Contains(limits[0], "Balance = 1000"));
    EXPECT_FALSE(Contains(limits[0], "Locked"));
    // The closing brace in the expected text proves that the lock line is the last item of its
    // block.
    EXPECT_TRUE(Contains(limits[1], "Locked = 2030, op, why\n}")) << limits[1];

    // 0 is sent as it is. 7 is sent as 12, the table's own id, so a value other than 0 acts as a
    // switch and not as the id.
    ASSERT_EQ(m_table->SendTableId(0), 1);
    ASSERT_EQ(m_table->SendTableId(7), 1);
    std::vector<std::string> const ids = Received(SlotAllocNode);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(Contains(ids[0], "TableId = 0"));
    EXPECT_TRUE(Contains(ids[1], "TableId = 12"));

    // Seat 1 reserved for user 42, seat 2 occupied, seat 3 Alice's secondary seat.
    ASSERT_EQ(m_table->GetPlayerConnection(1)->ReserveConnection(42, 0), 1);
    ASSERT_EQ(m_table->AllocateSlot(2, static_cast<int32_t>(m_alice)), 1);
    ASSERT_EQ(m_table->AllocateSlot(3, static_cast<int32_t>(m_alice)), 1);
    m_table->m_pSlotSex[3] = 1;
    ASSERT_EQ(m_table->SendSlotStatusData(), 1);
    std::string const statuses = ReceivedText(SlotStatusNode);
    // One status for each seat in order: 0 for a free seat, the user id for a reserved one and 1
    // for an occupied one, whether primary or secondary.
    EXPECT_TRUE(Contains(statuses, "SlotAllocStatus\nSlotStatus = 0\nSlotStatus = 42\nSlotStatus = 1\nSlotStatus = 1"))
        << statuses;
    ASSERT_EQ(m_table->SendIconData(3, 0), 1);
    // The same call for the same user answered 1 before and answers 0 this time.
    ASSERT_EQ(m_table->GetPlayerConnection(1)->ReserveConnection(42, 0), 0);
    ASSERT_EQ(m_table->GetPlayerConnection(2)->ReserveConnection(static_cast<int32_t>(m_alice), 0), 1);
    ASSERT_EQ(m_table->SendPlayerIds(static_cast<int32_t>(m_bob)), 1);
    std::vector<std::string> const seats = Received(PlayerNode);
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_TRUE(Contains(seats[0], "IC\nD = 3, 0, 5, ")) << seats[0];
    EXPECT_TRUE(Contains(seats[1], "PlNode, " + std::to_string(m_bob)));
    // Seat 2 is listed as 0 although it was allocated to Alice, since it has been reserved in
    // between; seat 3 still names her.
    EXPECT_TRUE(Contains(seats[1], "PI\n D = 0\n D = 0\n D = 0\n D = " + std::to_string(m_alice))) << seats[1];

    // Solo mode sends neither bubbles nor ids.
    m_table->SetSoloMode(1);
    // Both calls report success although nothing leaves, so callers need not treat solo mode as an
    // error.
    EXPECT_EQ(m_table->SendThinkBubbles(0), 1);
    EXPECT_EQ(m_table->SendPlayerIds(0), 1);
    EXPECT_TRUE(Received(PlayerNode).empty());
}

// Tests the round clock under a restore hold, the sleep, and the idle limit of an empty listening
// table, all on the fake clock.
TEST_F(ServerTableTest, ClocksOfTheTable)
{
    CreateTableRecord(3);
    FakeClock clock;
    CServerTableBase::SetGlobalServerGameConfigForTesting(1);
    int32_t const started = StartTable(5);
    CServerTableBase::SetGlobalServerGameConfigForTesting(0);
    ASSERT_EQ(started, 1);

    // The restore hold stops the table clock, but not a sleep.
    m_table->SetTimeoutTime(8000, -1);
    m_table->StartTimer();
    m_table->m_restoreHold = 1;
    clock.Advance(5000);
    EXPECT_EQ(m_table->TimeLeft(), 8000);
    // The sleep takes the place of the held 8000 ms: after 1000 of its 3000 ms at most 2000 are
    // left, and after 3500 the value is below zero.
    m_table->ServerSleep(3000);
    clock.Advance(1000);
    EXPECT_LE(m_table->TimeLeft(), 2000);
    clock.Advance(2500);
    EXPECT_LT(m_table->TimeLeft(), 0);
    m_table->m_restoreHold = 0;
    EXPECT_EQ(m_table->ServerHandler(), 1);

    // An empty listening table says "Quit" ten minutes after it became empty.
    Connect();
    for (std::string const& name : m_peerNames)
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
        }));
    Pump(2);
    ASSERT_TRUE(m_table->HaveIdleTimeout());
    // 599 s is one second short of the ten minutes; the next 1.5 s goes past them.
    clock.Advance(599000);
    Pump(2);
    EXPECT_TRUE(Received(TableNode).empty());
    clock.Advance(1500);
    Pump(2);
    EXPECT_TRUE(Contains(ReceivedText(TableNode), "Quit"));
    EXPECT_EQ(m_table->SynchronizeUser(m_alice), 1) << "listening tables synchronise";

    char text[32];
    // The last value lies outside the known states and must give the fallback text. Both arrays
    // have to keep the same length, as the loop takes its bound from this one.
    int32_t const states[] = { 0, 1, 2, 7 };
    char const* const texts[] = { "CPSTATE_IDLE", "CPSTATE_RUNNING", "CPSTATE_NOCLIENT", "INVALID STATE" };
    for (size_t i = 0; i < std::size(states); ++i) {
        CServerTableBase::GetPresetationStateAsText(text, states[i]);
        EXPECT_STREQ(text, texts[i]);
    }
}
