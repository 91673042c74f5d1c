#include "clienttablefixture.h"
#include "servertablefixture.h"

#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "platform/file/path.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/socket/socketticker.h"

#include <algorithm>
#include <cstring>

namespace {

// A module's client game that bets on its seat once per round and reports
// the presentation as done.
class RoundClientGame : public TestClientGame {
public:
    RoundClientGame()
        : TestClientGame(4)
    {
    }
    // The module marks its seats as playing in the new round.
    void InitNewRound() override
    {
        for (int32_t slot = 0; slot < GetSlotCount(); ++slot)
            if (CPlayerConnection* seat = GetPlayerConnection(slot); seat && seat->m_user == GetPlayerId())
                seat->m_playing = 1;
        Record("InitNewRound");
    }
    int32_t HandleBet() override
    {
        if (m_betsSent == 0 && HaveSlot()) {
            CCommNode& node = *m_pTableNode;
            if (node.SendInit() && node.sendKCBL.NewItem("Bet", KLONG, GetIndex(nullptr), KEND)
                && node.SendKCBLPacket(false)) {
                m_betsSent = 1;
                m_totalBet = xmoney(10);
                Record("Bet");
            }
        }
        return 1;
    }
    int32_t RecvTableInfo() override
    {
        if (!m_presented) {
            m_presented = true;
            m_totalBet = xmoney(0);
            SendPresentationDone();
            Record("PresentationDone");
        }
        return 1;
    }
    std::vector<int32_t> m_states;
    bool m_presented { false };
    using CClientTableBase::m_betsSent;
};

// The server game of the round; when it presents the round it moves its
// clients into the game's own state, as a game's server does.
class RoundServerGame : public TestServerGame {
public:
    RoundServerGame()
        : TestServerGame(4)
    {
    }
    int32_t GameHandler() override
    {
        bool const presenting = !m_presented;
        int32_t const result = TestServerGame::GameHandler();
        if (presenting && result)
            SendChangeGameState(1);
        return result;
    }
};

} // namespace

// A for-fun round in one process: the test server game on a thread of its
// own with the practice files, the client table on this thread, joined over
// a loopback connection.
class ClientRoundTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        platform::SetRelocationRootForTesting((m_folder.Path() + "/relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
        platform::CreateFolder(m_folder.Path() + "/xrs");
        Put("xrs/game_common_message.xrs", MessageResources(nullptr));
        ASSERT_EQ(m_db.Init(), 1);
        c2dbUser user;
        std::strncpy(user.m_userName, "alice", sizeof user.m_userName - 1);
        std::strncpy(user.m_password, "pw", sizeof user.m_password - 1);
        std::strncpy(user.m_nickName, "Ally", sizeof user.m_nickName - 1);
        uint32_t unused = 0;
        int32_t result = 0;
        ASSERT_EQ(m_db.CreateUser(&user, unused, "", "", "", "", "", "", "", result), 1);
        m_player = user.m_id;
        int32_t done = 0;
        m_db.SetUserCash(m_player, xmoney(1000), done);
        // The practice table record as the game start makes it: for fun.
        c2dbTable record;
        record.m_gameLink = CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);
        record.m_tableMode = 7;
        CGameLink link;
        ASSERT_EQ(m_db.CreateTable(&record, 0, link, result), 1);

        m_server = std::make_unique<NodeServerThread>();
        ASSERT_NE(m_server->Port(), 0);
        bool const started = m_server->Call([&] {
            m_serverTable = std::make_unique<RoundServerGame>();
            m_serverTable->SetDatabase("c2", "practice", "hunter2", "casino", DBTYPE_FILE);
            return m_serverTable->InitTable(CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0) == 1;
        });
        ASSERT_TRUE(started);
        m_server->SetOnPass([this] {
            if (m_serverTable)
                m_serverTable->ServerHandler();
        });
        m_client = std::make_unique<CCommRemoteClient>();
        ASSERT_TRUE(m_server->Connect(*m_client));
    }
    void TearDown() override
    {
        if (m_table) {
            m_table->ExitTable();
            m_table.reset();
        }
        if (m_server) {
            m_server->SetOnPass(nullptr);
            m_server->Call([&] {
                if (m_serverTable)
                    m_serverTable->ExitTable();
                m_serverTable.reset();
            });
        }
        m_client.reset();
        m_server.reset();
        DialogFixture::TearDown();
        platform::SetRelocationRootForTesting(nullptr);
    }

    // Client passes with the sockets ticked, until `done` or about 20 s.
    bool Run(std::function<bool()> const& done)
    {
        Tick const start(true);
        while (!done()) {
            if (start.Elapsed() > 20000)
                return false;
            SocketTicker(1);
            msgcoord::Coordinator::Instance().ProcessQueue();
            m_lastPass = m_table->ClientHandler();
            if (m_table->m_states.empty() || m_table->m_states.back() != m_table->m_clientState)
                m_table->m_states.push_back(m_table->m_clientState);
            if (!m_lastPass)
                return done();
        }
        return true;
    }
    // The last lines logged, for a failure's message.
    std::string Tail()
    {
        std::vector<std::string> const lines = m_log.Lines();
        std::string text;
        for (size_t i = lines.size() > 80 ? lines.size() - 80 : 0; i < lines.size(); ++i)
            text += lines[i] + "\n";
        return text;
    }
    xmoney Cash()
    {
        xmoney cash(-1);
        int32_t found = 0;
        m_db.GetUserCash(m_player, cash, found);
        return cash;
    }

    ox::log::CaptureSink m_log;
    CDBConn m_db;
    uint32_t m_player { 0 };
    std::unique_ptr<NodeServerThread> m_server;
    std::unique_ptr<TestServerGame> m_serverTable;
    std::unique_ptr<CCommRemoteClient> m_client;
    std::unique_ptr<RoundClientGame> m_table;
    int32_t m_lastPass { 1 };
};

TEST_F(ClientRoundTest, OneForFunRound)
{
    m_table = std::make_unique<RoundClientGame>();
    TGameParameters params;
    params.playerId = static_cast<int32_t>(m_player);
    params.gameLink = CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);
    params.userName = "alice";
    ASSERT_EQ(m_table->InitializeCasinoClient(params, 0), 1);
    // Both ends must know each other's nodes before the first request.
    for (char const* name :
        { "Roulette:slotAllocNode_12", "Roulette_12", "Roulette:playerNode_12", "Roulette:slotStatusNode_12" }) {
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name) != nullptr; })
                && m_client->OtherSideNodes_Get(name) != nullptr;
        })) << name;
    }

    ASSERT_TRUE(Run([&] { return m_table->m_joinFlag && !m_table->IsReconnecting(); })) << Tail();
    EXPECT_EQ(m_table->GetTableMode(), 7);
    ASSERT_TRUE(Run([&] { return m_table->m_practiceMoneyState == 3; }));
    ASSERT_EQ(m_table->SetWantToAllocSlot(1), 1);
    ASSERT_TRUE(Run([&] { return m_table->HaveSlot() != 0; })) << Tail();
    ASSERT_TRUE(Run([&] { return m_table->Called("Bet"); })) << ::testing::PrintToString(m_table->m_calls);
    ASSERT_TRUE(Run([&] { return m_table->Called("PresentationDone"); }));
    ASSERT_TRUE(Run([&] { return m_table->m_states.back() == 4; })) << ::testing::PrintToString(m_table->m_states);
    // The round ran through the client states in their order: the start,
    // the bets, the table information and the game's own state.
    std::vector<int32_t> const order { 1, 2, 3, 4 };
    EXPECT_TRUE(std::search(m_table->m_states.begin(), m_table->m_states.end(), order.begin(), order.end())
        != m_table->m_states.end())
        << ::testing::PrintToString(m_table->m_states);
    EXPECT_EQ(Cash(), xmoney(1000 - 10 + 25));
    m_table->ExitGame();
    ASSERT_TRUE(Run([&] { return m_table->WantExit() == 1; })) << Tail();
}
