/*
 * Checks the table base class and its seats: making and freeing six named nodes and the seat
 * array, the rules for taking and reserving a seat, the turn timer and the table modes. TestTable
 * stands in for a game module, with results that can be set to make Init or CreatePlayer fail and
 * with records of what was deleted. One test joins the nodes to peers over a loopback connection;
 * the others need no connection. A table goes through InitTable, then seat calls, then ExitTable,
 * which must also cope with a table that was set up partly or not at all.
 */
#include "testtable.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/tests/nodeserverthread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The order matters: entry i is compared with entry i of Nodes() and with the peer made from the
// same name. The 12 at the end is the table id in kLink.
char const* const kNodeNames[] = { "Roulette:playerNode_12", "Roulette_12", "Roulette:slotStatusNode_12",
    "Roulette:slotAllocNode_12", "Roulette:jackpotUpdateNode_12", "Roulette:playerhistoryRequestNode_12" };

CGameLink const kLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);

// The table in the test's thread, client nodes of the same names on a second
// thread, joined over a real loopback connection.
class TableOverLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is checked first, since connecting makes sense only once the server listens.
        ASSERT_NE(m_server.Port(), 0) << "the server could not listen";
        m_client = std::make_unique<CCommRemoteClient>();
        ASSERT_TRUE(m_server.Connect(*m_client));
    }
    void TearDown() override
    {
        // The table goes first, while the connection its nodes use is still there; the server is
        // destroyed after this, with the fixture's members.
        m_table.reset();
        m_client.reset();
    }

    // Declared first and therefore destroyed last, after the server, the connection and the table.
    HostGlobals m_host;
    NodeServerThread m_server;
    std::unique_ptr<CCommRemoteClient> m_client;
    std::unique_ptr<TestTable> m_table;
};

TEST_F(TableOverLoopback, InitTableMakesTheSixNodesThatMeetTheirPeers)
{
    // The peers exist before the table does and are made with id 0, the same id the table's nodes
    // are checked for below; the table number is only part of the name.
    std::vector<CCommNode*> peers;
    for (char const* name : kNodeNames)
        peers.push_back(m_server.MakeNode(name, 0, CNODE_CLIENT));
    m_table = std::make_unique<TestTable>();
    ASSERT_EQ(m_table->InitTable(kLink, 9, 0), 1);
    // The second argument of InitTable is handed on to the module's own Init.
    EXPECT_EQ(m_table->m_initArgument, 9);
    EXPECT_EQ(m_table->GetTable().tableId(), 12);
    // InitTable also publishes the table through the static pointer.
    EXPECT_EQ(CTableBase::pTableBase, m_table.get());

    std::vector<CCommNode*> const nodes = m_table->Nodes();
    ASSERT_EQ(nodes.size(), std::size(kNodeNames));
    for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_NE(nodes[i], nullptr);
        EXPECT_STREQ(nodes[i]->GetName(), kNodeNames[i]);
        EXPECT_STREQ(nodes[i]->GetObjName(), "RouletteServer");
        EXPECT_EQ(nodes[i]->GetId(), 0u);
        EXPECT_EQ(nodes[i]->recvKCBL.GetRestartMode(), 0);
        // A node may send only once the other side has heard of it, so this waits for the server's
        // list to contain the name.
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server.Call([&] { return m_server.Client(0)->OtherSideNodes_Get(kNodeNames[i]) != nullptr; });
        })) << kNodeNames[i];
        // Each node sends its own name, so a packet that reached the wrong peer would show up in
        // the comparison below.
        ASSERT_TRUE(nodes[i]->SendInit() && nodes[i]->sendKCBL.NewItem("Node", KSTRING, kNodeNames[i], KEND)
            && nodes[i]->SendKCBLPacket(false));
    }
    for (size_t i = 0; i < peers.size(); ++i) {
        std::string received;
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server.Call([&] {
                CCommNode& peer = *peers[i];
                // Answering false makes PumpNodesUntil try again until the packet has come in.
                if (!peer.IsDataAvailable(true) || !peer.RecvKCBLPacket())
                    return false;
                // Copied into the test's own string before the packet is freed.
                received = peer.recvKCBL.GetString(0);
                peer.RecvKCBLFree();
                return true;
            });
        })) << kNodeNames[i];
        EXPECT_EQ(received, kNodeNames[i]);
    }
    EXPECT_EQ(m_table->ExitTable(), 1);
    EXPECT_EQ(m_table->m_exits, 1);
}

TEST(TableBase, ZeroSlotsGiveAnEmptySeatArrayAndAllNodes)
{
    HostGlobals host;
    TestTable table(CNODE_SERVER, 0);
    ASSERT_EQ(table.InitTable(kLink, 0, 0), 1);
    // The array exists although it has no entries, so a null pointer means "not set up" and not
    // "no seats". Asking for seat 0 still answers null.
    EXPECT_NE(table.m_pPlayerConnections, nullptr);
    EXPECT_EQ(table.GetPlayerConnection(0), nullptr);
    for (CCommNode* node : table.Nodes())
        EXPECT_NE(node, nullptr);
    // Destroying the players early clears the pointer, and ExitTable must then manage without the
    // array.
    table.DestroyPlayers();
    EXPECT_EQ(table.m_pPlayerConnections, nullptr);
    EXPECT_TRUE(table.m_deleted.empty());
    EXPECT_EQ(table.ExitTable(), 1);
}

TEST(TableBase, ExitTableDeletesOnlyWhatExistsAndStillCallsExit)
{
    HostGlobals host;
    {
        // InitTable was never called, yet Exit still runs once and no seat is deleted.
        TestTable never;
        EXPECT_EQ(never.ExitTable(), 1);
        EXPECT_EQ(never.m_exits, 1);
        EXPECT_TRUE(never.m_deleted.empty());
    }
    {
        // Refused before anything is made.
        TestTable negative(CNODE_SERVER, -1);
        ox::log::CaptureSink sink;
        EXPECT_EQ(negative.InitTable(kLink, 0, 0), 0);
        EXPECT_TRUE(sink.Contains("CTableBase::InitTable: No memory for playerConnections"));
        // A node pointer that is still null shows that the bad seat count was caught before the
        // nodes were made.
        EXPECT_EQ(negative.m_pPlayerNode, nullptr);
        EXPECT_EQ(negative.ExitTable(), 1);
        EXPECT_EQ(negative.m_exits, 1);
    }
    {
        // Everything made, then the module's Init fails: ExitTable frees it all.
        TestTable failing;
        failing.m_initResult = 0;
        ox::log::CaptureSink sink;
        EXPECT_EQ(failing.InitTable(kLink, 0, 0), 0);
        EXPECT_TRUE(sink.Contains("CTableBase::InitTable: Init failed"));
        // The seats outlive the failed Init, so one can still be taken; ExitTable must then delete
        // the taken seat 1 as well as the free seats 0 and 2, in that order.
        ASSERT_EQ(failing.AllocateSlot(1, 44), 1);
        EXPECT_EQ(failing.ExitTable(), 1);
        EXPECT_EQ(failing.m_deleted, (std::vector<int32_t> { 0, 1, 2 }));
        EXPECT_EQ(failing.m_pPlayerConnections, nullptr);
        for (CCommNode* node : failing.Nodes())
            EXPECT_EQ(node, nullptr);
        EXPECT_EQ(failing.m_exits, 1);
    }
    // Checked after the scopes above have destroyed their tables.
    EXPECT_EQ(CTableBase::pTableBase, nullptr) << "a table that goes forgets itself";
}

TEST(PlayerConnection, SeatRules)
{
    enum class Action { Allocate, Reserve };
    struct Case {
        char const* what;
        // 0 stands for nobody, here and in the other user columns.
        int32_t occupant; // seated first
        int32_t reservedFor; // reserved next (by the occupant when seated)
        Action action;
        int32_t user;
        // 0 is a refusal and 1 a plain success; 2 means that the user took a seat reserved for
        // him.
        int32_t result;
        int32_t reservedAfter;
        int32_t userAfter;
    };
    // Taking a reserved seat uses the reservation up: reserved for 7 and allocated by 7 gives 2,
    // with the reservation back at 0. A refusal changes nothing: user 8 on the same seat gets 0
    // and the reservation stays with 7. An occupied seat can be reserved only by its occupant, and
    // a second reservation is refused even for the same user.
    Case const cases[] = {
        { "reserved user takes a free seat", 0, 7, Action::Allocate, 7, 2, 0, 7 },
        { "another user on a free reserved seat", 0, 7, Action::Allocate, 8, 0, 7, 0 },
        { "reserved user on his occupied seat", 7, 7, Action::Allocate, 7, 2, 0, 7 },
        { "another user on an occupied reserved seat", 7, 7, Action::Allocate, 8, 0, 7, 7 },
        { "another user on an occupied seat", 5, 0, Action::Allocate, 8, 0, 0, 5 },
        { "a free seat", 0, 0, Action::Allocate, 8, 1, 0, 8 },
        { "the occupant reserves", 5, 0, Action::Reserve, 5, 1, 5, 5 },
        { "another user reserves an occupied seat", 5, 0, Action::Reserve, 8, 0, 0, 5 },
        { "a second reservation", 0, 7, Action::Reserve, 7, 0, 7, 0 },
        { "a reservation of a free seat", 0, 0, Action::Reserve, 8, 1, 8, 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayerConnection seat(2);
        // The occupant comes first; on an empty seat the reservation would already count against
        // him when he sits down.
        if (c.occupant) {
            ASSERT_EQ(seat.AllocateConnection(c.occupant), 1);
        }
        if (c.reservedFor) {
            ASSERT_EQ(seat.ReserveConnection(c.reservedFor, 0), 1);
        }
        // Created after the preparation, so only the call under test can add to it.
        ox::log::CaptureSink sink;
        int32_t const result
            = c.action == Action::Allocate ? seat.AllocateConnection(c.user) : seat.ReserveConnection(c.user, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seat.m_reservedFor, c.reservedAfter);
        EXPECT_EQ(seat.m_user, c.userAfter);
        bool const refusalLogged = sink.Contains("AllocateConnection: Seat reserved for another player")
            || sink.Contains("ReserveConnection: User hasn't got this seat")
            || sink.Contains("ReserveConnection: Seat was already reserved");
        // Holds in both directions: a refusal logs one of the three reasons, and a success logs
        // none of them.
        EXPECT_EQ(result == 0, refusalLogged);
    }
}

TEST(PlayerConnection, SlotStatusNameAndRelease)
{
    CPlayerConnection seat(1);
    // The status is 0 for a free seat, 1 for a taken one, and the reserving user's number once a
    // reservation exists, here 9.
    EXPECT_EQ(seat.SlotStatus(), 0);
    ASSERT_EQ(seat.AllocateConnection(9), 1);
    EXPECT_EQ(seat.SlotStatus(), 1);
    ASSERT_EQ(seat.ReserveConnection(9, 0), 1);
    EXPECT_EQ(seat.SlotStatus(), 9);
    seat.m_betFlag = 1;
    // Names are cut to 30 characters, which ends this one after "chars".
    EXPECT_EQ(seat.SetUserName("a name of exactly thirty chars and more"), 1);
    EXPECT_EQ(seat.UserName(), "a name of exactly thirty chars");
    // Clears the user, the reservation and the bet flag, but leaves the name and the seat number.
    seat.DeallocateConnection();
    EXPECT_EQ(seat.SlotStatus(), 0);
    EXPECT_EQ(seat.m_betFlag, 0);
    EXPECT_EQ(seat.UserName(), "a name of exactly thirty chars") << "the name stays";
    EXPECT_EQ(seat.m_slot, 1);

    CPlayerConnection reservedForOne(0);
    ASSERT_EQ(reservedForOne.ReserveConnection(1, 0), 1);
    EXPECT_EQ(reservedForOne.SlotStatus(), 1) << "user 1 reads as occupied";
}

TEST(TableBase, AllocateSlotMarksSecondarySeatsAndUndoesAFailedCreate)
{
    HostGlobals host;
    TestTable table;
    ASSERT_EQ(table.InitTable(kLink, 0, 0), 1);
    EXPECT_EQ(table.AllocateSlot(0, 7), 1);
    EXPECT_EQ(table.GetPlayerConnection(0)->m_secondarySeat, 0);
    // User 7 already sits on seat 0, so his second seat is marked as secondary.
    EXPECT_EQ(table.AllocateSlot(1, 7), 1);
    EXPECT_EQ(table.GetPlayerConnection(1)->m_secondarySeat, 1);

    ASSERT_EQ(table.GetPlayerConnection(2)->ReserveConnection(8, 0), 1);
    // The 2 for a reserved seat is passed through by AllocateSlot. User 8 has no other seat, so
    // this one is not secondary.
    EXPECT_EQ(table.AllocateSlot(2, 8), 2);
    EXPECT_EQ(table.GetPlayerConnection(2)->m_secondarySeat, 0);
    // Frees the seat, so that the refusal below comes from the failing create and not from an
    // occupant.
    table.DeallocateSlot(2);

    table.m_createResult = 0;
    ox::log::CaptureSink sink;
    EXPECT_EQ(table.AllocateSlot(2, 9), 0);
    EXPECT_TRUE(sink.Contains("CTableBase::AllocateSlot: CreatePlayer failed"));
    // The seat had already been given to user 9 when the create failed, so it has to be handed
    // back.
    EXPECT_EQ(table.GetPlayerConnection(2)->m_user, 0);
    EXPECT_EQ(table.AllocateSlot(3, 9), 0) << "no such seat";
    EXPECT_EQ(table.AllocateSlot(-1, 9), 0);

    table.GetPlayerConnection(0)->m_betFlag = 1;
    table.GetPlayerConnection(1)->m_betFlag = 1;
    table.ZeroPlayerBetFlags();
    EXPECT_EQ(table.GetPlayerConnection(0)->m_betFlag + table.GetPlayerConnection(1)->m_betFlag, 0);
    EXPECT_EQ(table.ExitTable(), 1);
}

TEST(TableBase, TimerAndModes)
{
    HostGlobals host;
    FakeClock clock;
    // With the clock frozen, time moves only through Advance and the differences below are exact.
    clock.Freeze();
    TestTable table;
    table.SetTimeoutTime(3000, 250);
    table.SetTimeoutTime(5000, -1);
    EXPECT_EQ(table.m_timeout, 5000);
    EXPECT_EQ(table.m_secondTime, 250) << "-1 leaves the second value";
    table.StartTimer();
    EXPECT_EQ(table.TimeLeft(), 5000);
    clock.Advance(4000);
    EXPECT_EQ(table.TimeLeft(), 1000);
    clock.Advance(1100);
    // 5000 less 4000 and 1100 is -100: the time left goes below zero and doesn't stop at it.
    EXPECT_LT(table.TimeLeft(), 0);
    EXPECT_EQ(table.SetRestoreMode(2), 1);

    // The starting mode of 7 counts neither as practice nor as a tournament; 4 and 5 do.
    EXPECT_EQ(table.m_tableMode, 7);
    EXPECT_EQ(table.IsPlayingForPractice() + table.IsPlayingTournament(), 0);
    table.m_tableMode = 4;
    EXPECT_EQ(table.IsPlayingForPractice(), 1);
    table.m_tableMode = 5;
    EXPECT_EQ(table.IsPlayingTournament(), 1);
}

} // namespace
