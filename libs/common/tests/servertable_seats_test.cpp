/*
 * Drives a table through the requests its players send: taking, reserving and leaving seats,
 * changing nickname and practice money, and requests that lack their value. A test usually writes
 * a table record, connects the peers, starts the table, sends a request, pumps the nodes and then
 * reads what came back on the slot, status or player node. Reading a node empties it, so each
 * check sees only what arrived since the last one, and an answer that is not read would turn up in
 * a later check. Seats, sessions, cash and the database record are compared after the messages.
 */
#include "servertablefixture.h"

#include <gtest/gtest.h>

namespace tp = tableprotocol;

namespace {
bool Contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// A practice database that keeps the reservations it is told.
class ReservationsDb : public CDBConn {
public:
    int32_t SetReservedTableId(uint32_t user, uint32_t& table, int32_t& result) override
    {
        // Notes the pair and reports success without passing it on, so the practice database never
        // sees a reservation.
        m_reservations.emplace_back(user, table);
        result = 1;
        return 1;
    }
    std::vector<std::pair<uint32_t, uint32_t>> m_reservations;
};

// A practice database whose seat writes fail.
class NoSeatWritesDb : public CDBConn {
public:
    int32_t SetTableUser(uint32_t table, uint32_t slot, uint32_t user) override
    {
        // Clearing a seat (user 0) still works; only seating somebody fails. That lets the table
        // set up and tidy its seats as usual.
        return user == 0 ? CDBConn::SetTableUser(table, slot, user) : 0;
    }
};
} // namespace

TEST_F(ServerTableTest, SeatRequests)
{
    CreateTableRecord(3);
    Connect();
    auto db = std::make_unique<ReservationsDb>();
    ReservationsDb* reservations = db.get();
    // Two seats, so that Alice's two requests below fill the table.
    m_table = std::make_unique<TestServerGame>(2);
    m_table->UseDatabase(std::move(db));
    ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    for (std::string const& name : m_peerNames)
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
        }));
    std::string const alice = std::to_string(m_alice);
    std::string const bob = std::to_string(m_bob);
    // Long enough that the reservation made further down cannot run out until the test sets the
    // time-out to 0.
    m_table->SetReservedTimeOut(60000);

    // A second seat of one user is a secondary seat: its icon flags carry 4.
    SendSeatRequest(tp::kAllocateSlot, m_alice, 0);
    Pump();
    std::string answer = ReceivedText(SlotAllocNode);
    EXPECT_TRUE(Contains(answer, "AllocateSlotAnswer\nSlot = 0\nId = " + alice + "\nAnswer = 1\nTableType = 3"))
        << answer;
    EXPECT_TRUE(Contains(ReceivedText(SlotStatusNode), "SlotStatus = 1\nSlotStatus = 0"));
    std::string seats = ReceivedText(PlayerNode);
    EXPECT_TRUE(Contains(seats, "MJ\nD = 0, 1000")) << seats;
    EXPECT_TRUE(Contains(seats, "IC\nD = 0, 3, 1, Ally")) << seats;
    // Slot -1 asks for any free seat; with seat 0 taken she gets seat 1.
    SendSeatRequest(tp::kAllocateSlot, m_alice, -1);
    Pump();
    // The third value holds the flags: 5 is the 1 of her first seat plus 4 for a secondary one.
    EXPECT_TRUE(Contains(ReceivedText(PlayerNode), "IC\nD = 1, 3, 5, Ally"));
    // Empties the two nodes, or these answers would spoil the checks for silence below.
    Received(SlotAllocNode);
    Received(SlotStatusNode);
    EXPECT_EQ(m_table->m_slotChanges, (std::vector<int32_t> { 0, 1 }));

    // Any free seat of a full table: nothing is sent.
    SendSeatRequest(tp::kAllocateSlot, m_bob, -1);
    Pump();
    EXPECT_TRUE(Received(SlotAllocNode).empty());
    EXPECT_TRUE(Received(PlayerNode).empty());

    // Leaving the table releases both seats and sends "Exit".
    SendSeatRequest(tp::kDeAllocateSlot, m_alice, -1);
    Pump();
    std::string const left = ReceivedText(SlotAllocNode);
    EXPECT_TRUE(Contains(left, "DeallocateSlot\nSlot = 0\nId = " + alice + "\nReason = 0")) << left;
    EXPECT_TRUE(Contains(left, "DeallocateSlot\nSlot = 1\nId = " + alice + "\nReason = 0"));
    EXPECT_TRUE(Contains(left, "Exit\nId = " + alice));
    EXPECT_EQ(m_table->GetGameSession(m_alice), nullptr) << "the last seat finished the session";

    // A reservation is answered and stored; another user's request for the seat is refused.
    SendSeatRequest(tp::kReserveSlot, m_alice, 1);
    Pump();
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "ReserveSlotAnswer\nSlot = 1\nId = " + alice + "\nAnswer = 1"));
    using Reservations = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(reservations->m_reservations, (Reservations { { m_alice, kTableId } }));
    // Naming a seat brings a refusal, unlike the request for any seat on a full table, which got
    // no answer at all.
    SendSeatRequest(tp::kAllocateSlot, m_bob, 1);
    Pump();
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Id = " + bob + "\nAnswer = 0"));

    // The reservation expires: released with reason 0.
    m_table->SetReservedTimeOut(0);
    Pump(3);
    // Id is 0 because the seat was only reserved and nobody sat on it.
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "DeallocateSlot\nSlot = 1\nId = 0\nReason = 0"));
    EXPECT_EQ(m_table->GetPlayerConnection(1)->m_reservedFor, 0);
    // Table 0 in the second pair is how the reservation is taken back in the database.
    EXPECT_EQ(reservations->m_reservations, (Reservations { { m_alice, kTableId }, { m_alice, 0 } }))
        << "the reserving user's reservation is cleared";
}

TEST_F(ServerTableTest, AFailedSeatWriteAnswersARefusal)
{
    CreateTableRecord(3);
    Connect();
    m_table = std::make_unique<TestServerGame>();
    m_table->UseDatabase(std::make_unique<NoSeatWritesDb>());
    ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    // The peers must be known to the server's client before a request is sent, or its answer could
    // be missed.
    for (std::string const& name : m_peerNames)
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
        }));
    SendSeatRequest(tp::kAllocateSlot, m_alice, 2);
    Pump();
    // The client waits for an answer: it gets a refusal and the seats as they are.
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Slot = 2\nId = " + std::to_string(m_alice) + "\nAnswer = 0"));
    EXPECT_TRUE(
        Contains(ReceivedText(SlotStatusNode), "SlotStatus = 0\nSlotStatus = 0\nSlotStatus = 0\nSlotStatus = 0"));
    // The failed write leaves no trace in memory either: the seat stays empty and no session is
    // left behind for Alice.
    EXPECT_EQ(m_table->GetPlayerConnection(2)->m_user, 0);
    EXPECT_EQ(m_table->GetGameSession(m_alice), nullptr);
}

TEST_F(ServerTableTest, OwnershipPassesToTheLowestSeatedUser)
{
    CreateTableRecord(3);
    CServerTableBase::SetGlobalServerGameConfigForTesting(1);
    int32_t const started = StartTable(4);
    // Reset before `started` is checked, since a failing ASSERT would leave the function with the
    // listening setting still on.
    CServerTableBase::SetGlobalServerGameConfigForTesting(0);
    ASSERT_EQ(started, 1);
    ASSERT_EQ(m_table->SendAllocateSlot(2, static_cast<int32_t>(m_alice)), 1);
    ASSERT_EQ(m_table->SendAllocateSlot(1, static_cast<int32_t>(m_bob)), 1);
    // Alice owns the table from seat 2 while Bob holds seat 1. When she leaves, Bob is the one
    // user still seated and becomes the owner.
    m_table->SetTableOwner(static_cast<int32_t>(m_alice));
    ASSERT_EQ(m_table->SendDeallocateSlot(2, static_cast<int32_t>(m_alice), tp::DEALLOC_REASON_LEFT), 1);
    EXPECT_EQ(m_table->m_tableOwner, static_cast<int32_t>(m_bob));
    c2dbTable record;
    int32_t found = 0;
    ASSERT_EQ(m_db.GetTableInfo(kTableId, &record, found), 1);
    EXPECT_EQ(record.m_owner, m_bob) << "the owner reaches the database in listening mode";
}

TEST_F(ServerTableTest, PlayerNodeRequests)
{
    CreateTableRecord(7);
    Connect();
    // Six seats, numbered 0 to 5; the money list below has one line for each.
    ASSERT_EQ(StartTable(0, 6), 1);
    Seat(m_alice, 0);
    Seat(m_bob, 2);
    // Sends one private chunk made of the request name, user and number. `items` adds the values
    // while the chunk is open, so they land inside it and not beside it.
    auto request = [&](char const* name, int32_t user, int32_t number, std::function<void(CKCBL&)> const& items) {
        Send(PlayerNode, [&](CKCBL& kcbl) {
            kcbl.NewChunk(KSTRING, tp::kPrivatePlayerData, KSTRING, name, KLONG, user, KLONG, number, KEND);
            items(kcbl);
            kcbl.ExitChunk();
        });
        Pump(3);
    };
    int32_t const alice = static_cast<int32_t>(m_alice);

    // Only chunks with number 0 from a user count.
    std::string const nick(60, 'n');
    // Number 1 here and user 0 in the next request each break one half of the rule, and neither
    // gets an answer.
    request(tp::kSetNickname, alice, 1, [&](CKCBL& kcbl) { kcbl.NewItem(tp::kNickName, KSTRING, "Wrong", KEND); });
    request(tp::kSetNickname, 0, 0, [&](CKCBL& kcbl) { kcbl.NewItem(tp::kNickName, KSTRING, "Wrong", KEND); });
    EXPECT_TRUE(Received(PlayerNode).empty());
    request(tp::kSetNickname, alice, 0, [&](CKCBL& kcbl) { kcbl.NewItem(tp::kNickName, KSTRING, nick.c_str(), KEND); });
    EXPECT_TRUE(Contains(ReceivedText(PlayerNode), "GetNickname, " + std::to_string(alice)));
    // The user record keeps all 60 characters, while the seat's name, which the icon data sends to
    // the players, is cut to 30.
    EXPECT_EQ(std::string(m_table->GetUser(alice, 0)->m_nickName), nick);
    EXPECT_EQ(m_table->GetPlayerConnection(0)->UserName(), nick.substr(0, 30));
    ASSERT_EQ(m_table->SendIconData(0, 0), 1);
    EXPECT_TRUE(Contains(ReceivedText(PlayerNode), ", " + nick.substr(0, 30) + "\n"));

    // Money of every seat, 0 for the empty one; an invalid slot.
    ASSERT_EQ(m_table->SendMoneyData(-1, 0), 1);
    EXPECT_TRUE(Contains(ReceivedText(PlayerNode), "M\nD = 1000\nD = 0\nD = 500\nD = 0\nD = 0\nD = 0"));
    // Slot 7 lies past the last seat, so nothing is added and the call returns 0.
    EXPECT_EQ(m_table->AddPlayerMoneyData(7), 0);
    EXPECT_TRUE(m_log.Contains("CServerTableBase::AddPlayerMoneyData: Slot is invalid: 7"));

    // Play for fun settles its money as practice play does.
    request(tp::kGetForPracticeMoney, alice, 0, [](CKCBL&) {});
    EXPECT_TRUE(Contains(ReceivedText(PlayerNode), "PracticeMoney = 1000"));
    xmoney const none(0);
    // An amount of 0 is ignored and the cash stays at 1000. The 500 sent next replaces the balance
    // instead of adding to it, so 500 is left and not 1500.
    request(tp::kSetForPracticeMoney, alice, 0,
        [&](CKCBL& kcbl) { kcbl.NewItem(tp::kPracticeMoney, KMONEY, &none, KEND); });
    EXPECT_EQ(Cash(m_alice), xmoney(1000));
    xmoney const more(500);
    request(tp::kSetForPracticeMoney, alice, 0,
        [&](CKCBL& kcbl) { kcbl.NewItem(tp::kPracticeMoney, KMONEY, &more, KEND); });
    EXPECT_EQ(Cash(m_alice), xmoney(500));

    // The game settings ("GameSpec").
    m_table->SetMaxTimeOuts(3);
    // The settings carry the time-out limit set just above and Alice's present cash, the 500 from
    // the last request.
    ASSERT_EQ(m_table->TrigSendGameSpecData(m_alice), 1);
    std::string const spec = ReceivedText(PlayerNode);
    EXPECT_TRUE(Contains(spec, "GameSpec, " + std::to_string(alice) + ", 0\n maxIdle = 3\n Money = 500\n Wheel = 37"))
        << spec;
    // User 0 stands for nobody, so there is no one to send the settings to.
    EXPECT_EQ(m_table->TrigSendGameSpecData(0), 0);
}

// A request that lacks its value comes from one user's process: it is
// logged and dropped, a seat request is refused to that user, and the table
// goes on for everyone.
TEST_F(ServerTableTest, ARequestWithoutItsValueIsDroppedAndTheTableGoesOn)
{
    CreateTableRecord(3);
    Connect();
    ASSERT_EQ(StartTable(0), 1);
    Seat(m_alice, 0);
    int32_t const bob = static_cast<int32_t>(m_bob);
    // One request with its value left out, the log line it must cause and the start of the answer.
    // An empty answer means that the user hears nothing.
    struct Case {
        Peer peer;
        char const* request;
        char const* logged;
        char const* answer;
    } const cases[] = {
        { PlayerNode, tp::kSetNickname, "CheckForNickNameMessage: Couldn't get nickname in game spec packet", "" },
        { PlayerNode, tp::kSetPlayerIcon,
            "CheckForPlayerIconMessage: Couldn't get player icon index in game spec packet", "" },
        { PlayerNode, tp::kSetForPracticeMoney, "CheckForPracticeMessage: Couldn't get money in game spec packet",
            "" },
        { SlotAllocNode, tp::kAllocateSlot, "CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on ALLOCATESLOT",
            "AllocateSlotAnswer\nSlot = -2\nId = " },
        { SlotAllocNode, tp::kReserveSlot, "CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on RESERVESLOT",
            "ReserveSlotAnswer\nSlot = -2\nId = " },
    };
    for (Case const& c : cases) {
        Send(c.peer, [&](CKCBL& kcbl) {
            kcbl.NewChunk(KSTRING, tp::kPrivatePlayerData, KSTRING, c.request, KLONG, bob, KLONG, 0, KEND);
            // Fills the chunk with an item that no handler asks for, so the chunk itself is well
            // formed and only the look-up of the wanted value fails.
            kcbl.NewItem("Other", KLONG, 1, KEND);
            kcbl.ExitChunk();
        });
        Pump(3);
        // A failed pass ends the table in its host.
        EXPECT_FALSE(m_log.Contains("CServerTableBase::ServerHandler:")) << c.request;
        EXPECT_TRUE(m_log.Contains(std::string("CServerTableBase::") + c.logged)) << c.request;
        // Read once and kept, because reading empties the node and the failure message needs the
        // text too.
        std::string const received = ReceivedText(c.peer);
        // Tests the first character: an empty string stands for "no answer expected".
        if (*c.answer)
            EXPECT_TRUE(Contains(received, c.answer + std::to_string(bob) + "\nAnswer = 0")) << received;
        else
            EXPECT_EQ(received, "") << c.request;
    }
    EXPECT_EQ(m_table->GetPlayerConnection(0)->m_user, m_alice);
    EXPECT_EQ(Cash(m_bob), xmoney(500));
    // A proper seat request from the same user still succeeds after all five bad ones.
    Seat(m_bob, 1);
    EXPECT_EQ(m_table->GetPlayerConnection(1)->m_user, m_bob) << "the table still serves";
}

// Practice tables (modes 3 and 4) and play for fun (7) answer the money
// requests from the user's cash; a table that is neither ignores them.
struct PracticeMoneyCase {
    int32_t mode;
    bool answers;
};

// Joins the table fixture with a parameter, so each mode runs as a test of its own with a fresh
// table.
class PracticeMoneyTest : public ServerTableTest, public ::testing::WithParamInterface<PracticeMoneyCase> { };

TEST_P(PracticeMoneyTest, GetAndSetFollowTheTableMode)
{
    PracticeMoneyCase const c = GetParam();
    CreateTableRecord(c.mode);
    Connect();
    ASSERT_EQ(StartTable(0), 1);
    Seat(m_alice, 0);
    int32_t const alice = static_cast<int32_t>(m_alice);
    // As in the test above, but always for Alice and with number 0, the only number the table
    // listens to.
    auto request = [&](char const* name, std::function<void(CKCBL&)> const& items) {
        Send(PlayerNode, [&](CKCBL& kcbl) {
            kcbl.NewChunk(KSTRING, tp::kPrivatePlayerData, KSTRING, name, KLONG, alice, KLONG, 0, KEND);
            items(kcbl);
            kcbl.ExitChunk();
        });
        Pump(3);
    };
    auto set = [&](int32_t amount) {
        // The item is given the address of `money`, so the amount has to live until the send is
        // done.
        xmoney const money(amount);
        request(tp::kSetForPracticeMoney, [&](CKCBL& kcbl) { kcbl.NewItem(tp::kPracticeMoney, KMONEY, &money, KEND); });
    };

    request(tp::kGetForPracticeMoney, [](CKCBL&) {});
    std::string const answer = ReceivedText(PlayerNode);
    if (c.answers) {
        EXPECT_TRUE(Contains(answer, tp::kPrivatePlayerData + std::string(", PracticeMoney, ") + std::to_string(alice)))
            << answer;
        EXPECT_TRUE(Contains(answer, "PracticeMoney = 1000")) << answer;
    } else {
        EXPECT_EQ(answer, "");
    }
    set(0);
    set(-5);
    // Holds in every mode: where the requests are ignored nothing changes anyway, and elsewhere 0
    // and -5 are turned down.
    EXPECT_EQ(Cash(m_alice), xmoney(1000)) << "no amount above 0";
    set(500);
    // Where the mode answers, 500 becomes the new balance; otherwise the 1000 stays. Bob's cash
    // must not move in either case.
    EXPECT_EQ(Cash(m_alice), xmoney(c.answers ? 500 : 1000));
    EXPECT_EQ(Cash(m_bob), xmoney(500));
    // The last handler pass still reported success, so an ignored or refused amount does not end
    // the table.
    EXPECT_EQ(m_lastHandler, 1);
    EXPECT_NE(m_table->GetPlayerConnection(0)->m_user, 0) << "nobody crashed";
}

constexpr PracticeMoneyCase kPracticeMoneyCases[]
    = { { 3, true }, { 4, true }, { 7, true }, { 0, false }, { 1, false } };
// Builds the test names, such as "Mode3". They must differ within the suite, so a mode may appear
// only once in the list.
INSTANTIATE_TEST_SUITE_P(TableModes, PracticeMoneyTest, ::testing::ValuesIn(kPracticeMoneyCases),
    [](::testing::TestParamInfo<PracticeMoneyCase> const& each) { return "Mode" + std::to_string(each.param.mode); });

TEST_F(ServerTableTest, TheCreatorLeavingWhileTheTableIsMadeIsSentExit)
{
    CreateTableRecord(3);
    Connect();
    m_table = std::make_unique<TestServerGame>();
    // Set before the table starts, so that Alice counts as its creator although she has no seat
    // yet.
    m_table->SetReserveId(static_cast<int32_t>(m_alice));
    ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    for (std::string const& name : m_peerNames)
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
        }));
    // She holds no seat to release, but must still be sent "Exit".
    SendSeatRequest(tp::kDeAllocateSlot, m_alice, -1);
    Pump();
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Exit\nId = " + std::to_string(m_alice)));
}
