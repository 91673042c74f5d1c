#pragma once

#include "common/servertable/defaultgamesettingsreader.h"
#include "common/servertable/servertablebase.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/tests/nodeserverthread.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Records what the table creator hands a game.
class RecordingReader : public DefaultGameSettingsReader {
public:
    void ReadValues(CKCBL& values) override
    {
        int32_t value = 0;
        values.GetItem("Value", KLONG, &value, KEND);
        m_calls.push_back("ReadValues " + std::to_string(value));
    }
    void ValuesRead(bool tableOptions) override
    {
        m_calls.push_back(tableOptions ? "ValuesRead true" : "ValuesRead false");
    }
    std::vector<std::string> m_calls;
};

// A game as a module derives it: four slots, a bet of 10 booked with a win
// of 25 for every seat with a bet, then the result presented.
class TestServerGame : public CServerTableBase {
public:
    explicit TestServerGame(int32_t slots = 4)
        : CServerTableBase(false)
        , m_slots(slots)
    {
    }

    int32_t GetSlotCount() override { return m_slots; }
    char const* GetTableName() override { return "Roulette"; }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    // Every occupied seat plays the new round.
    void InitNewRound() override
    {
        ++m_newRounds;
        for (int32_t slot = 0; slot < m_slots; ++slot) {
            if (CPlayerConnection* seat = GetPlayerConnection(slot))
                seat->m_playing = seat->m_user != 0 ? 1 : 0;
        }
    }
    int32_t ServerInit() override { return m_serverInitResult; }
    int32_t ServerExit() override
    {
        ++m_serverExits;
        return 1;
    }
    // Books the round and presents it; once presented, the next round.
    int32_t GameHandler() override
    {
        if (m_presented) {
            m_presented = false;
            BeginNewRound();
            return 1;
        }
        m_presented = true;
        for (int32_t slot = 0; slot < m_slots; ++slot) {
            CPlayerConnection const* seat = GetPlayerConnection(slot);
            if (!seat || !seat->m_user || !seat->m_betFlag)
                continue;
            int32_t done = 0;
            m_booked.push_back(
                db_DecIncUserCash(static_cast<uint32_t>(seat->m_user), xmoney(10), 1, xmoney(25), 2, done) && done);
        }
        SetTablePresentationStart();
        return 1;
    }
    int32_t SendTableInfo() override
    {
        ++m_tableInfos;
        return 1;
    }
    void CheckForBets() override
    {
        int32_t slot = -1;
        if (m_pTableNode->recvKCBL.GetItem("Bet", KLONG, &slot, KEND))
            SetBetFlag(slot, 1);
    }
    int32_t IsBetInSlot(int32_t slot) override { return HasPlayerBet(slot); }
    void SlotChanged(int32_t slot) override { m_slotChanges.push_back(slot); }
    void AddGameSpecData() override { m_pPlayerNode->sendKCBL.NewItem("Wheel", KLONG, 37, KEND); }
    void StoreGame() override { SSAddLong(m_gameValue); }
    void RestoreGame() override { m_gameValue = static_cast<int32_t>(SSGetLong()); }
    xmoney GetPendingCash(uint32_t) override { return xmoney(10); }
    int32_t IsActiveGameRound(uint32_t) override { return m_activeRound; }
    int32_t IsPlayerNotPlaying(int32_t) override { return 0; }
    xmoney GetMinimumBet() override { return xmoney(1); }
    DefaultGameSettingsReader& GetDefaultGameSettingsReader() override { return m_reader; }
    void ClientPresentationTimedOut() override { ++m_presentationTimeOuts; }

    // The table's node that meets the client node `index` (InitTable's order).
    CCommNode* Node(int index) const
    {
        CCommNode* const nodes[] = { m_pPlayerNode.get(), m_pTableNode.get(), m_pSlotStatusNode.get(),
            m_pSlotAllocNode.get(), m_pJackpotUpdateNode.get(), m_pPlayerHistoryRequestNode.get() };
        return nodes[index];
    }

    using CServerTableBase::m_betTime;
    using CServerTableBase::m_connections;
    using CServerTableBase::m_extraBetTime;
    using CServerTableBase::m_halfTimeMark;
    using CServerTableBase::m_mode;
    using CServerTableBase::m_pPicIndexes;
    using CServerTableBase::m_pPlayerNode;
    using CServerTableBase::m_pSlotAllocNode;
    using CServerTableBase::m_pSlotSex;
    using CServerTableBase::m_pTableNode;
    using CServerTableBase::m_pThinkFlags;
    using CServerTableBase::m_restoreHold;
    using CServerTableBase::m_restorePhase;
    using CServerTableBase::m_tableMode;
    using CServerTableBase::m_tableOwner;
    using CServerTableBase::m_timeout;

    int32_t m_slots;
    int32_t m_serverInitResult { 1 };
    int32_t m_serverExits { 0 };
    int32_t m_newRounds { 0 };
    int32_t m_tableInfos { 0 };
    int32_t m_presentationTimeOuts { 0 };
    int32_t m_gameValue { 0 };
    int32_t m_activeRound { 1 };
    bool m_presented { false };
    std::vector<bool> m_booked;
    std::vector<int32_t> m_slotChanges;
    RecordingReader m_reader;
};

// The practice files in a temporary folder with two users and the record of
// table 12, the test game on this thread, and client nodes of the table's
// names on a second thread joined over a loopback comm connection.
class ServerTableTest : public TempFolder {
protected:
    static constexpr int32_t kTableId = 12;
    static constexpr int32_t kGameId = 40;

    enum Peer { PlayerNode, TableNode, SlotStatusNode, SlotAllocNode, JackpotNode, HistoryNode };

    void SetUp() override
    {
        TempFolder::SetUp();
        ASSERT_EQ(m_db.Init(), 1);
        m_alice = CreateUser("alice", "Ally", 1000);
        m_bob = CreateUser("bob", "Bobby", 500);
        ASSERT_NE(m_alice, 0u);
        ASSERT_NE(m_bob, 0u);
    }
    void TearDown() override
    {
        if (m_table) {
            m_table->ExitTable();
            m_table.reset();
        }
        m_client.reset();
        m_server.reset();
        TempFolder::TearDown();
    }

    uint32_t CreateUser(char const* name, char const* nick, int32_t cash)
    {
        c2dbUser user;
        std::strncpy(user.m_userName, name, sizeof user.m_userName - 1);
        std::strncpy(user.m_password, "pw", sizeof user.m_password - 1);
        std::strncpy(user.m_nickName, nick, sizeof user.m_nickName - 1);
        user.m_sex = 1;
        user.m_picture = 3;
        uint32_t unused = 0;
        int32_t result = 0;
        if (m_db.CreateUser(&user, unused, "", "", "", "", "", "", "", result) != 1 || result != 1)
            return 0;
        int32_t done = 0;
        m_db.SetUserCash(user.m_id, xmoney(cash), done);
        return user.m_id;
    }

    void CreateTableRecord(int32_t mode = 3, uint32_t options = 0)
    {
        c2dbTable record;
        record.m_gameLink = CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0);
        record.m_tableMode = mode;
        record.m_parameters[1] = options;
        int32_t result = 0;
        CGameLink link;
        ASSERT_EQ(m_db.CreateTable(&record, 0, link, result), 1);
        ASSERT_EQ(result, 1);
    }

    xmoney Cash(uint32_t user)
    {
        xmoney cash(-1);
        int32_t found = 0;
        m_db.GetUserCash(user, cash, found);
        return cash;
    }

    // Connects the client thread and makes its six nodes.
    void Connect()
    {
        m_server = std::make_unique<NodeServerThread>();
        ASSERT_NE(m_server->Port(), 0) << "the server could not listen";
        m_client = std::make_unique<CCommRemoteClient>();
        ASSERT_TRUE(m_server->Connect(*m_client));
        char const* const names[] = { "Roulette:playerNode_12", "Roulette_12", "Roulette:slotStatusNode_12",
            "Roulette:slotAllocNode_12", "Roulette:jackpotUpdateNode_12", "Roulette:playerhistoryRequestNode_12" };
        for (char const* name : names) {
            m_peerNames.emplace_back(name);
            m_peers.push_back(m_server->MakeNode(name, 0, CNODE_CLIENT));
        }
    }

    // Starts the table (Init(logQueue)); the result of InitTable.
    int32_t StartTable(int32_t logQueue = 0, int32_t slots = 4)
    {
        m_table = std::make_unique<TestServerGame>(slots);
        m_table->SetDatabase("c2", "practice", "hunter2", "casino", DBTYPE_FILE);
        int32_t const result
            = m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), logQueue, 0);
        if (result && m_server) {
            // Both sides must know each other's nodes before anything is sent.
            for (std::string const& name : m_peerNames)
                EXPECT_TRUE(PumpNodesUntil([&] {
                    return m_server->Call(
                        [&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
                })) << name;
        }
        return result;
    }

    // Runs table passes until the client thread has taken every packet in
    // flight (several passes, so that requests are answered too).
    void Pump(int passes = 20)
    {
        for (int i = 0; i < passes; ++i) {
            SocketTicker(1);
            if (m_table)
                m_lastHandler = m_table->ServerHandler();
        }
        SocketTicker(1);
    }

    // The messages the client node took since the last call, as KCBL text.
    // Up to 40 passes of both threads' tickers (300 ms at most) let what is in
    // flight arrive; a busy machine can hold the first message past ten.
    std::vector<std::string> Received(Peer peer)
    {
        std::vector<std::string> texts;
        Tick const start(true);
        for (int pass = 0; pass < 10 || (start.Elapsed() < 300 && pass < 40); ++pass) {
            SocketTicker(1);
            m_server->Call([&] {
                CCommNode& node = *m_peers[peer];
                while (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
                    texts.push_back(node.recvKCBL.ExportString());
                    node.RecvKCBLFree();
                }
            });
        }
        return texts;
    }

    // Everything received on `peer` joined, for a search.
    std::string ReceivedText(Peer peer)
    {
        std::string all;
        for (std::string const& text : Received(peer))
            all += text + "\n";
        return all;
    }

    // Sends one message that `build` writes into the peer's send document
    // and waits until the table's node has it queued.
    void Send(Peer peer, std::function<void(CKCBL&)> const& build)
    {
        CCommNode* target = m_table ? m_table->Node(peer) : nullptr;
        size_t const queued = target ? target->QueuedPackets() : 0;
        m_server->Call([&] {
            CCommNode& node = *m_peers[peer];
            ASSERT_TRUE(node.SendInit());
            build(node.sendKCBL);
            ASSERT_TRUE(node.SendKCBLPacket(false));
        });
        if (target) {
            EXPECT_TRUE(PumpNodesUntil([&] { return target->QueuedPackets() > queued; }, 5000));
        }
    }

    // A private chunk `name` for `user` holding "Slot".
    void SendSeatRequest(char const* name, uint32_t user, int32_t slot)
    {
        Send(SlotAllocNode, [&](CKCBL& kcbl) {
            kcbl.NewChunk(KSTRING, tableprotocol::kPrivatePlayerData, KSTRING, name, KLONG, static_cast<int32_t>(user),
                KLONG, 0, KEND);
            kcbl.NewItem(tableprotocol::kSlot, KLONG, slot, KEND);
            kcbl.ExitChunk();
        });
    }

    // Seats users and drops what the seating sent.
    void Seat(uint32_t user, int32_t slot)
    {
        SendSeatRequest(tableprotocol::kAllocateSlot, user, slot);
        Pump();
        for (int peer = PlayerNode; peer <= HistoryNode; ++peer)
            Received(static_cast<Peer>(peer));
    }

    ox::log::CaptureSink m_log;
    HostGlobals m_host;
    CDBConn m_db;
    uint32_t m_alice { 0 };
    uint32_t m_bob { 0 };
    std::unique_ptr<NodeServerThread> m_server;
    std::unique_ptr<CCommRemoteClient> m_client;
    std::vector<std::string> m_peerNames;
    std::vector<CCommNode*> m_peers;
    std::unique_ptr<TestServerGame> m_table;
    int32_t m_lastHandler { 1 };
};
