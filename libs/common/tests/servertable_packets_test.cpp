#include "servertablefixture.h"

#include "casino_test_paths.h"

#include "common/servertable/playerdatafilter.h"
#include "wirelink/packet/sxpacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace tp = tableprotocol;

namespace {
bool Contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// A node packet of the table node holding `text`.
struct NodePacket {
    explicit NodePacket(std::string const& text)
        : packet(BuildPacket(PACKET_TYPE_CNODE, 0, "Roulette_12", CNODE_SERVER, 1, text.data(),
            static_cast<uint32_t>(text.size()), false))
    {
    }
    ~NodePacket() { DeletePacket(packet); }
    NodePacket(NodePacket const&) = delete;
    NodePacket& operator=(NodePacket const&) = delete;
    SXPacketCNode* Node() { return static_cast<SXPacketCNode*>(packet); }
    // The payload up to its first zero byte.
    std::string Text()
    {
        void* data = nullptr;
        uint32_t size = 0;
        uint32_t header = 0;
        Node()->GetNodeDataPtr(data);
        Node()->GetPacketSize(size);
        Node()->GetFullNodeHeaderSize(header);
        std::string text(static_cast<char const*>(data), size - header);
        return text.substr(0, text.find('\0'));
    }
    SXPacket* packet;
};

std::string const kTwoPlayers = "Round = 3\n{ = PrivatePlayerData, PlNode, 5, 0\n Money = 10\n}\n"
                                "{ = PrivatePlayerData, PlNode, 7, 0\n Money = 20\n}\n";

// Stores the test-data file `name` as `user`'s crash store of table `tableId`.
void StoreCrashFixture(CDBConn& db, uint32_t user, int32_t tableId, char const* name)
{
    std::ifstream file(std::string(CASINO_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(file) << "the fixture is missing";
    std::vector<char> const blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int32_t status = 0;
    ASSERT_EQ(db.WriteRaw(user, tableId, "varStore", 0, blob.data(), static_cast<uint32_t>(blob.size()), status), 1);
}

} // namespace

TEST(PacketFilter, OnlyTheAddresseesPrivateDataLeaves)
{
    struct Case {
        std::string text;
        uint32_t user;
        bool sent;
        std::string left;
    } const cases[] = {
        { kTwoPlayers, 5, true, "Round = 3\n{ = PrivatePlayerData, PlNode, 5, 0\n Money = 10\n}\n" },
        { kTwoPlayers, 9, true, "Round = 3\n" },
        { "{ = PrivatePlayerData, PlNode, 5, 0\n}\n{ = PrivatePlayerData, Bet, 7, 0\n}\n", 9, false, "" },
        { "Round = 3\n{ = PlayerData, PlNode, 7, 0\n Money = 20\n}\n", 9, true,
            "Round = 3\n{ = PlayerData, PlNode, 7, 0\n Money = 20\n}\n" },
        // A chunk whose user does not read is for nobody.
        { "Round = 3\n{ = PrivatePlayerData, PlNode, x, 0\n}\n", 5, true, "Round = 3\n" },
        // However the kind is spelled, it is found; a text that never spells
        // it passes as it is, unread.
        { "{ = \"Private\\PlayerData\", PlNode, 7, 0\n}\nRound = 3\n", 5, true, "Round = 3\n" },
        { "{ = private player data, PlNode, 7, 0\n}\nRound = 3\n", 5, true, "Round = 3\n" },
        { "{ = Private\"PlayerData\", PlNode, 7, 0\n}\nRound = 3\n", 5, true, "Round = 3\n" },
        { "Round = \"3\n{ = PlayerData, PlNode, 7, 0\n}\n", 5, true, "Round = \"3\n{ = PlayerData, PlNode, 7, 0\n}\n" },
        // Nested chunks are looked into too.
        { "{ = Seats\n { = PrivatePlayerData, PlNode, 7, 0\n  Money = 1\n }\n Count = 1\n}\n", 5, true,
            "{ = Seats\n Count = 1\n}\n" },
    };
    ox::log::CaptureSink log;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text + " for " + std::to_string(c.user));
        NodePacket packet(c.text);
        EXPECT_EQ(CServerTableBase::FilterPacket(packet.Node(), c.user), c.sent);
        if (c.sent) {
            EXPECT_EQ(packet.Text(), c.left);
        }
    }

    // Compact text that the writer lays out longer than the sender did: a
    // rewrite that does not fit drops the packet instead of overrunning it.
    std::string compact;
    for (int i = 0; i < 40; ++i)
        compact += "A=" + std::to_string(i) + "\n";
    compact += "{=PrivatePlayerData,P,7,0\n}\n";
    NodePacket tight(compact);
    EXPECT_FALSE(CServerTableBase::FilterPacket(tight.Node(), 5));
    EXPECT_TRUE(log.Contains("FilterPacket: failed to re-export filtered packet"));

    SXPacket* raw = BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, "Ping", 5, false);
    EXPECT_FALSE(CServerTableBase::FilterPacket(static_cast<SXPacketCNode*>(raw), 5));
    DeletePacket(raw);
}

TEST_F(ServerTableTest, PacketStoreAndReconnectLog)
{
    CreateTableRecord(3);
    m_table = std::make_unique<TestServerGame>();
    ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    CCommNode* table = m_table->Node(TableNode);
    auto send = [&](std::string const& text) {
        ASSERT_TRUE(table->SendInit());
        ASSERT_TRUE(table->sendKCBL.Import(text.c_str(), -1));
        ASSERT_TRUE(table->SendKCBLPacket(false));
    };
    send("Round = 1\n");
    EXPECT_TRUE(m_table->StoredPackets().empty()) << "the store is off";

    m_table->StartPacketStore();
    send(kTwoPlayers);
    send("Hello = 5\n{ = PlayerData, PlNode, 7, 0\n Bet = 1\n}\n");
    send("{ = PrivatePlayerData, PlNode, 7, 0\n Money = 20\n}\n");
    ASSERT_EQ(m_table->StoredPackets().size(), 3u);

    // Saved as keys 6, 7, 8 and read back in order.
    ASSERT_EQ(m_table->SaveReconnectLog(5), 1);
    CDBConn counting;
    ASSERT_EQ(counting.Init(), 1);
    uint32_t count = 0;
    int32_t status = 0;
    ASSERT_EQ(counting.CountUserRaw(5, "reconnectLog", count, status), 1);
    EXPECT_EQ(count, 3u);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(m_db.ReadRaw(5, "reconnectLog", 8, data, length, status), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), m_table->StoredPackets()[2]);
    delete[] data;

    std::vector<std::string> const saved = m_table->StoredPackets();
    m_table->ErasePackets();
    m_table->SetReserveId(5);
    ASSERT_EQ(m_table->LoadAndFilterReconnectLog(), 1);
    // Not exclusive: only user 5's chunks stay; the packet that kept nothing went.
    ASSERT_EQ(m_table->StoredPackets().size(), 2u);
    EXPECT_EQ(m_table->StoredPackets()[0], "Round = 3\n{ = PrivatePlayerData, PlNode, 5, 0\n Money = 10\n}\n");
    EXPECT_EQ(m_table->StoredPackets()[1], "Hello = 5\n");

    // Exclusive: other players' public chunks stay.
    m_table->ErasePackets();
    m_table->SetExclusive(1);
    ASSERT_EQ(m_table->LoadAndFilterReconnectLog(), 1);
    ASSERT_EQ(m_table->StoredPackets().size(), 2u);
    EXPECT_TRUE(Contains(m_table->StoredPackets()[1], "PlayerData, PlNode, 7"));

    // The other direction: a player's data goes, and every "Hello".
    m_table->ErasePackets();
    m_table->StartPacketStore();
    for (std::string const& text : saved)
        send(text);
    m_table->ErasePacketsForPlayer(7, 1, 1);
    ASSERT_EQ(m_table->StoredPackets().size(), 1u);
    EXPECT_EQ(m_table->StoredPackets()[0], "Round = 3\n{ = PrivatePlayerData, PlNode, 5, 0\n Money = 10\n}\n");
}

TEST_F(ServerTableTest, VarStoreAndPendingCashGoToTheDatabase)
{
    CreateTableRecord(7);
    ASSERT_EQ(StartTable(0), 1);
    ASSERT_EQ(m_table->AllocateSlot(1, static_cast<int32_t>(m_alice)), 1);
    m_table->m_gameValue = 77;
    ASSERT_EQ(m_table->InitVarStore(), 1);
    m_table->StoreServer();
    ASSERT_EQ(m_table->SaveVarStore(m_alice), 1);
    ASSERT_EQ(m_table->SavePendingCashAndTableId(m_alice), 1);

    uint8_t* data = nullptr;
    uint32_t length = 0;
    int32_t status = 0;
    ASSERT_EQ(m_db.ReadRaw(m_alice, "pendingCash", 1, data, length, status), 1);
    EXPECT_EQ(length, static_cast<uint32_t>(xmoney::GetMaxStringSize()));
    EXPECT_EQ(xmoney(reinterpret_cast<char*>(data)), xmoney(10));
    delete[] data;
    // The balance at the crash: Alice's c2user.db cash.
    ASSERT_EQ(m_db.ReadRaw(m_alice, "cashBalanceAtReconnect", 100000, data, length, status), 1);
    EXPECT_EQ(xmoney(reinterpret_cast<char*>(data)), xmoney(1000));
    delete[] data;
    ASSERT_EQ(m_db.ReadRaw(m_alice, "tableId", 2, data, length, status), 1);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(data[0], kTableId);
    delete[] data;

    // Read back into a table restoring for Alice.
    m_table->m_gameValue = 0;
    m_table->DeallocateSlot(1);
    m_table->SetReserveId(static_cast<int32_t>(m_alice));
    m_table->RestoreServerPlayerConnections();
    m_table->RestoreServer();
    EXPECT_EQ(m_table->GetPlayerConnection(1)->m_user, static_cast<int32_t>(m_alice));
    EXPECT_EQ(m_table->m_gameValue, 77);
    m_table->DeleteRestore();
    EXPECT_EQ(m_db.ReadRaw(m_alice, "varStore", 0, data, length, status), 0);
    EXPECT_EQ(m_db.ReadRaw(m_alice, "tableId", 2, data, length, status), 0);
    EXPECT_EQ(m_db.ReadRaw(m_alice, "cashBalanceAtReconnect", 100000, data, length, status), 0);
}

// A crash store whose bet time is too long for the table clock in
// milliseconds (found by fuzzing the restore): the round it restores into
// starts with the longest time the clock takes instead of a wrapped one.
TEST_F(ServerTableTest, ARestoredBetTimeBeyondTheClockIsHeldToIt)
{
    ASSERT_NO_FATAL_FAILURE(StoreCrashFixture(m_db, m_alice, kTableId, "varstore_hugebettime.bin"));

    CreateTableRecord(7);
    ASSERT_EQ(StartTable(0), 1);
    m_table->SetReserveId(static_cast<int32_t>(m_alice));
    m_table->RestoreServerPlayerConnections();
    m_table->RestoreServer();
    m_table->SetReserveId(0);
    ASSERT_EQ(m_table->m_betTime, 620757002);
    ASSERT_EQ(m_table->GetState(), CServerTableBase::STATE_NEW_ROUND);
    EXPECT_EQ(m_table->ServerHandler(), 1);
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_BETTING);
    EXPECT_EQ(m_table->m_halfTimeMark, INT32_MAX);
    EXPECT_GT(m_table->TimeLeft(), 2000000000) << "the bets stay open";
}

// A crash store whose time-out is the most negative 32-bit number (found by
// fuzzing the restore): the time counts as spent, and the clock read after it
// does not run below its range.
TEST_F(ServerTableTest, ARestoredNegativeTimeOutCountsAsSpent)
{
    ASSERT_NO_FATAL_FAILURE(StoreCrashFixture(m_db, m_alice, kTableId, "varstore_negativetimeout.bin"));

    CreateTableRecord(7);
    FakeClock clock;
    ASSERT_EQ(StartTable(0), 1);
    m_table->SetReserveId(static_cast<int32_t>(m_alice));
    m_table->RestoreServerPlayerConnections();
    m_table->RestoreServer();
    m_table->SetReserveId(0);
    EXPECT_EQ(m_table->m_timeout, 0);
    ASSERT_EQ(m_table->GetState(), CServerTableBase::STATE_BETTING);
    clock.Advance(1);
    EXPECT_EQ(m_table->ServerHandler(), 1);
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_BETS_CLOSED) << "no time was left for bets";
}
