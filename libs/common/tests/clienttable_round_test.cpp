/*
 * Plays a client table against a real server table in one process and checks both ends. SetUp
 * builds the database, the player and the server table, StartClient then joins a client table over
 * the loopback connection, and Run drives each later wait by ticking sockets, the message queue
 * and the client in turn. The server table belongs to the server's thread, so tests reach it
 * through Call or OnServer. One test plays a whole round; the protocol tests put the round cycle
 * to sleep and send single messages as rows, each with a preparation, a sending step and a check
 * of arrival.
 */
#include "clienttablefixture.h"
#include "servertablefixture.h"

#include "common/session/gamesessionbase.h"
#include "common/tournament/tournamentbusinessmessages.h"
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
    // The server game below passes the same 4, and the SlotStatus row later expects four entries,
    // so the two numbers belong together.
    RoundClientGame()
        : TestClientGame(4)
    {
    }
    // The module marks its seats as playing in the new round.
    void InitNewRound() override
    {
        // Only seats held by this player are marked; a free seat or another player's seat keeps
        // its flag.
        for (int32_t slot = 0; slot < GetSlotCount(); ++slot)
            if (CPlayerConnection* seat = GetPlayerConnection(slot); seat && seat->m_user == GetPlayerId())
                seat->m_playing = 1;
        Record("InitNewRound");
    }
    // Sends one bet while m_betsSent is 0 and the player has a seat. It returns 1 whether or not a
    // bet went out, so waiting for a seat does not look like a failure.
    int32_t HandleBet() override
    {
        if (m_betsSent == 0 && HaveSlot()) {
            CCommNode& node = *m_pTableNode;
            if (node.SendInit() && node.sendKCBL.NewItem("Bet", KLONG, GetIndex(nullptr), KEND)
                && node.SendKCBLPacket(false)) {
                // These change only after the packet was sent. A failed send leaves m_betsSent at
                // 0, so the next call tries again.
                m_betsSent = 1;
                // The same 10 is the stake in the round test's final cash check.
                m_totalBet = xmoney(10);
                Record("Bet");
            }
        }
        return 1;
    }
    // Reports the presentation once in the object's life: nothing in this class sets m_presented
    // back, so a second round through the same object would send no report.
    int32_t RecvTableInfo() override
    {
        if (!m_presented) {
            m_presented = true;
            // GetCash subtracts m_totalBet from the balance, so a stake left standing after the
            // round would go on lowering the cash.
            m_totalBet = xmoney(0);
            SendPresentationDone();
            Record("PresentationDone");
        }
        return 1;
    }
    // The client states in the order Run saw them, one entry per change: passes in 1, 1, 2, 2, 3
    // leave 1, 2, 3.
    std::vector<int32_t> m_states;
    bool m_presented { false };
    using CClientTableBase::m_betsSent;
    using CClientTableBase::SendPresentationDone;
};

// The server game of the round; when it presents the round it moves its
// clients into the game's own state, as a game's server does.
class RoundServerGame : public TestServerGame {
public:
    RoundServerGame()
        : TestServerGame(4)
    {
    }
    // Runs the base handler and, in the pass that presents the round, also sends the game state.
    // That message takes the client to state 4, the last state the round test waits for.
    int32_t GameHandler() override
    {
        // Read before the base handler runs, so it tells how the round stood on entry. Read
        // afterwards, it would miss a presentation made during this very call.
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
    // The order counts: the user and the table record exist before the server table opens, the
    // pass hook is set only once InitTable has succeeded, and the client connects last.
    void SetUp() override
    {
        DialogFixture::SetUp();
        platform::SetRelocationRootForTesting((m_folder.Path() + "/relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
        platform::CreateFolder(m_folder.Path() + "/xrs");
        Put("xrs/game_common_message.xrs", MessageResources(nullptr));
        ASSERT_EQ(m_db.Init(), 1);
        c2dbUser user;
        // strncpy fills the rest of its range with zeros, so these short literals end up
        // terminated although the field's last byte is not written.
        std::strncpy(user.m_userName, "alice", sizeof user.m_userName - 1);
        std::strncpy(user.m_password, "pw", sizeof user.m_password - 1);
        std::strncpy(user.m_nickName, "Ally", sizeof user.m_nickName - 1);
        uint32_t unused = 0;
        int32_t result = 0;
        ASSERT_EQ(m_db.CreateUser(&user, unused, "", "", "", "", "", "", "", result), 1);
        // Read after CreateUser, since this id names the player in the later cash, seat and packet
        // checks.
        m_player = user.m_id;
        int32_t done = 0;
        m_db.SetUserCash(m_player, xmoney(1000), done);
        // The practice table record as the game start makes it: for fun.
        c2dbTable record;
        // The same link is given to InitTable and to the client's parameters, and its 12 is the
        // suffix of the node names StartClient waits for. Change them together.
        record.m_gameLink = CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);
        // The client must report this same mode after joining, which the round test checks with
        // GetTableMode.
        record.m_tableMode = 7;
        CGameLink link;
        ASSERT_EQ(m_db.CreateTable(&record, 0, link, result), 1);

        m_server = std::make_unique<NodeServerThread>();
        ASSERT_NE(m_server->Port(), 0);
        // The table is created inside Call so that it is built and opened on the thread that later
        // runs its handler.
        bool const started = m_server->Call([&] {
            m_serverTable = std::make_unique<RoundServerGame>();
            m_serverTable->SetDatabase("c2", "practice", "hunter2", "casino", DBTYPE_FILE);
            return m_serverTable->InitTable(CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0) == 1;
        });
        // A fatal assertion needs a function returning void, so the outcome is carried out of the
        // lambda as a bool and checked here.
        ASSERT_TRUE(started);
        // The hook outlives the table during TearDown's steps and therefore looks at the pointer
        // on each pass.
        m_server->SetOnPass([this] {
            if (m_serverTable)
                m_serverTable->ServerHandler();
        });
        m_client = std::make_unique<CCommRemoteClient>();
        ASSERT_TRUE(m_server->Connect(*m_client));
    }
    // Takes things down in reverse: the client table leaves while the server still runs, then the
    // server table goes, then the connection and the thread. The null checks matter because
    // GoogleTest calls TearDown even after a fatal failure in SetUp.
    void TearDown() override
    {
        if (m_table) {
            m_table->ExitTable();
            m_table.reset();
        }
        if (m_server) {
            // The hook goes first, so no further pass calls the handler of a table that is being
            // closed.
            m_server->SetOnPass(nullptr);
            // ExitTable and the destructor run on the server's thread, like the table's creation.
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

    // The client table of the player, its nodes known to both ends.
    void StartClient()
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
            // Each end is asked on its own thread: the server's view through Call, the client's
            // directly. One side alone is not enough, because requests and answers travel both
            // ways.
            ASSERT_TRUE(PumpNodesUntil([&] {
                return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name) != nullptr; })
                    && m_client->OtherSideNodes_Get(name) != nullptr;
            })) << name;
        }
    }

    // Client passes with the sockets ticked, until `done` or about `limitMs`.
    bool Run(std::function<bool()> const& done, uint32_t limitMs = 20000)
    {
        // The condition is asked before the time limit and before the first pass. A condition that
        // already holds succeeds without any pass, and one met by the last pass is not reported as
        // a timeout.
        Tick const start(true);
        while (!done()) {
            if (start.Elapsed() > limitMs)
                return false;
            // Sockets and queued messages come before the client pass, so what they deliver can be
            // handled in the same turn.
            SocketTicker(1);
            msgcoord::Coordinator::Instance().ProcessQueue();
            m_lastPass = m_table->ClientHandler();
            // Sampled after the pass, so a state entered and left within a single pass does not
            // appear in the list.
            if (m_table->m_states.empty() || m_table->m_states.back() != m_table->m_clientState)
                m_table->m_states.push_back(m_table->m_clientState);
            // A pass returning 0 means the client table has ended. No more passes are made, but
            // the condition gets a last look, because the ending may be what the test waits for.
            if (!m_lastPass)
                return done();
        }
        return true;
    }
    // The last lines logged, for a failure's message.
    std::string Tail()
    {
        // Takes at most 80 lines: 100 logged lines start at index 20, while 80 or fewer start at
        // 0. The comparison keeps the unsigned subtraction from wrapping.
        std::vector<std::string> const lines = m_log.Lines();
        std::string text;
        for (size_t i = lines.size() > 80 ? lines.size() - 80 : 0; i < lines.size(); ++i)
            text += lines[i] + "\n";
        return text;
    }
    xmoney Cash()
    {
        // Starts at -1, an amount that no check here expects, so an untouched value shows up as a
        // mismatch.
        xmoney cash(-1);
        int32_t found = 0;
        m_db.GetUserCash(m_player, cash, found);
        return cash;
    }

    ox::log::CaptureSink m_log;
    CDBConn m_db;
    uint32_t m_player { 0 };
    std::unique_ptr<NodeServerThread> m_server;
    // Owned by the fixture but created, used and destroyed on the server's thread.
    std::unique_ptr<TestServerGame> m_serverTable;
    std::unique_ptr<CCommRemoteClient> m_client;
    std::unique_ptr<RoundClientGame> m_table;
    // What ClientHandler last returned; 0 ends Run.
    int32_t m_lastPass { 1 };
};

TEST_F(ClientRoundTest, OneForFunRound)
{
    // A fatal assertion inside a helper leaves only the helper. The wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(Run([&] { return m_table->m_joinFlag && !m_table->IsReconnecting(); })) << Tail();
    EXPECT_EQ(m_table->GetTableMode(), 7);
    // The client state machine is held until the practice money is settled, which is state 3, so
    // this wait comes before the round.
    ASSERT_TRUE(Run([&] { return m_table->m_practiceMoneyState == 3; }));
    // Seat wishes count from 1 while slots count from 0: wish 1 leads to slot 0.
    ASSERT_EQ(m_table->SetWantToAllocSlot(1), 1);
    ASSERT_TRUE(Run([&] { return m_table->HaveSlot() != 0; })) << Tail();
    ASSERT_TRUE(Run([&] { return m_table->Called("Bet"); })) << ::testing::PrintToString(m_table->m_calls);
    ASSERT_TRUE(Run([&] { return m_table->Called("PresentationDone"); }));
    ASSERT_TRUE(Run([&] { return m_table->m_states.back() == 4; })) << ::testing::PrintToString(m_table->m_states);
    // The round ran through the client states in their order: the start,
    // the bets, the table information and the game's own state.
    std::vector<int32_t> const order { 1, 2, 3, 4 };
    // std::search wants 1, 2, 3, 4 as neighbours. Other states may come before or after the run,
    // but none in between.
    EXPECT_TRUE(std::search(m_table->m_states.begin(), m_table->m_states.end(), order.begin(), order.end())
        != m_table->m_states.end())
        << ::testing::PrintToString(m_table->m_states);
    // 1000 at the start, less the stake of 10, plus 25 paid by the round, gives 1015.
    EXPECT_EQ(Cash(), xmoney(1000 - 10 + 25));
    // ExitGame only begins the leave; the passes that follow bring it to the point where WantExit
    // is 1.
    m_table->ExitGame();
    ASSERT_TRUE(Run([&] { return m_table->WantExit() == 1; })) << Tail();
}

// The two halves of the table protocol put together: what one table's
// sender writes, the other table reads. The join itself carries the
// time-difference and reconnect requests and their answers, the round test
// the round's commands and bets. The round cycle of the server sleeps here,
// so that only the messages of a row travel.
class TableProtocolTest : public ClientRoundTest {
protected:
    // Joined; reservations do not expire.
    void Join()
    {
        // Set before the client joins, so that no round starts between the join and the first row.
        m_server->Call([&] {
            m_serverTable->ServerSleep(600000);
            m_serverTable->SetReservedTimeOut(600000);
        });
        ASSERT_NO_FATAL_FAILURE(StartClient());
        ASSERT_TRUE(Run([&] {
            return m_table->m_joinFlag && !m_table->IsReconnecting() && m_table->m_practiceMoneyState == 3;
        })) << Tail();
    }
    // Joined and seated on slot 0.
    void JoinAndSit()
    {
        ASSERT_NO_FATAL_FAILURE(Join());
        ASSERT_EQ(m_table->SetWantToAllocSlot(1), 1);
        ASSERT_TRUE(Run([&] { return m_table->HaveSlot() != 0; })) << Tail();
    }
    // Runs `action` on the server table's thread; its result.
    template<typename F> auto OnServer(F action)
    {
        // The reference captures hold because Call hands back the action's result, so the action
        // has finished before this returns.
        return m_server->Call([&] { return action(*m_serverTable); });
    }
    // The database id is unsigned, while the table's interface takes a signed one.
    int32_t Player() const { return static_cast<int32_t>(m_player); }

    // A row of a direction's table: `prepare` readies the receiving half,
    // `send` makes the sending half write its message, `arrived` tells that
    // the receiver read it.
    struct Row {
        char const* message;
        std::function<void()> prepare;
        std::function<void()> send;
        std::function<bool()> arrived;
    };
    void RunRows(std::vector<Row> const& rows)
    {
        // The rows share one pair of tables, so each starts from what the row before left.
        // DeallocateSlot, for example, clears the reservation that SlotStatus made, and leaving
        // comes last. A row that does not arrive is noted without stopping the others.
        for (Row const& row : rows) {
            SCOPED_TRACE(row.message);
            if (row.prepare)
                row.prepare();
            row.send();
            EXPECT_TRUE(Run(row.arrived, 5000)) << Tail();
        }
    }
};

TEST_F(TableProtocolTest, EveryServerMessageReachesTheClientTable)
{
    ASSERT_NO_FATAL_FAILURE(JoinAndSit());
    Posted posted({ "CasinoMenu.GameTimer", "Player.RealityCheck", "Player.SessionLimitExceeded", "Player.GameDisabled",
        "UpdateBetLimits", "Player.PlayerLimitExceeded", common::messages::kTournamentBusinessUpdatePlayer });
    // Finds the message name and its arguments as one text among all those seen so far, so rows
    // need differing texts. The text is captured by copy because the returned check outlives the
    // argument.
    auto posts = [&](std::string const& text) {
        return [&posted, text] {
            return std::find(posted.m_seen.begin(), posted.m_seen.end(), text) != posted.m_seen.end();
        };
    };
    // Wraps a server send as a row's action. It must return exactly 1, so rows that combine
    // several steps join them with &&.
    auto sent = [&](std::function<int32_t(TestServerGame&)> const& send) {
        return [this, send] { ASSERT_EQ(OnServer(send), 1); };
    };
    int32_t const player = Player();
    xmoney cash(-1);
    // Fills the shared cash on the server's thread; the checks read it after Call has returned.
    // Later money rows reuse the amount.
    auto cashNow = [&](TestServerGame& table) {
        int32_t found = 0;
        table.db_GetUserCash(m_player, cash, found);
    };
    std::vector<Row> const rows = {
        { "GameTimer running", nullptr, sent([&](TestServerGame& t) { return t.SendGameTimer(player, 1, 15); }),
            posts("CasinoMenu.GameTimer 1 15") },
        { "GameTimer stopped", nullptr, sent([&](TestServerGame& t) { return t.SendGameTimer(player, 0, 0); }),
            posts("CasinoMenu.GameTimer 0 0") },
        { "RealityCheck", nullptr,
            sent([&](TestServerGame& t) { return t.SendRealityCheck(player, 30, xmoney(12), xmoney(20)); }),
            posts("Player.RealityCheck 30 12.0000000000 20.0000000000") },
        { "SessionLimitExceeded", nullptr,
            sent([&](TestServerGame& t) { return t.SendSessionLimitExceeded(player, 45); }),
            posts("Player.SessionLimitExceeded 45") },
        { "GameDisabled", nullptr, sent([&](TestServerGame& t) { return t.SendGameDisabled(player, 40); }),
            posts("Player.GameDisabled 40") },
        { "BetLimitUpdate", nullptr, sent([&](TestServerGame& t) {
             cashNow(t);
             return t.SendBetLimitUpdate(player, xmoney(50), xmoney(80), false, "", "", "");
         }),
            [&] {
                // Both effects are required: the posted text with the current cash first, and the
                // two limits stored for slot 0.
                return posts("UpdateBetLimits " + cash.ToString(-1, -1, xmoney::ROUND_TRUNCATE)
                           + " 50.0000000000 80.0000000000")()
                    && m_table->m_lossLimit[0] == xmoney(50) && m_table->m_wagerLimit[0] == xmoney(80);
            } },
        { "BetLimitUpdate locked", nullptr, sent([&](TestServerGame& t) {
             // The last two texts arrive swapped: sent as op, why, they are posted as why op.
             return t.SendBetLimitUpdate(player, xmoney(0), xmoney(0), true, "2030", "op", "why");
         }),
            posts("Player.PlayerLimitExceeded 2030 why op") },
        { "ChangeClientState", nullptr, sent([](TestServerGame& t) { return t.SendChangeClientState(3); }),
            [&] { return m_table->m_clientState == 3 && m_table->m_presented; } },
        { "ChangeGameState", nullptr, sent([](TestServerGame& t) { return t.SendChangeGameState(5); }),
            [&] { return m_table->m_clientState == 4 && m_table->m_gameState == 5; } },
        { "SlotStatus", nullptr, sent([](TestServerGame& t) {
             return t.GetPlayerConnection(2)->ReserveConnection(42, 0) && t.SendSlotStatusData();
         }),
            [&] {
                // The reserving id 42 itself is the status of slot 2.
                return m_table->m_slotStatus == std::vector<int32_t>({ 1, 0, 42, 0 });
            } },
        { "DeallocateSlot", nullptr, sent([](TestServerGame& t) { return t.SendDeallocateSlot(2, 0, 0); }),
            [&] { return m_table->Called("SlotDeallocated 2 0 0") && m_table->m_slotStatus[2] == 0; } },
        { "ThinkBubbles", [&] { m_table->m_thinkBubble[0] = 7; },
            sent([](TestServerGame& t) { return t.SetThinking(0) && t.SendThinkBubbles(0); }),
            [&] { return m_table->m_thinkBubble[0] == 1; } },
        { "PlayerIds", [&] { m_table->m_playerIdsReceived = 0; },
            sent([&](TestServerGame& t) { return t.SendPlayerIds(player); }),
            [&] { return m_table->m_playerIdsReceived == 1 && m_table->GetPlayerConnection(0)->m_user == player; } },
        { "Icon", [&] { m_table->m_names[0].clear(); }, sent([](TestServerGame& t) {
             // Sex 1 and picture 6 are set on the server and must come back as the flags and the
             // icon of slot 0.
             t.m_pSlotSex[0] = 1;
             t.m_pPicIndexes[0] = 6;
             return t.SendIconData(0, 0);
         }),
            [&] { return m_table->m_names[0] == "Ally" && m_table->m_icon[0] == 6 && m_table->m_iconFlags[0] == 1; } },
        { "Money of every seat", [&] { m_table->m_balance[0] = xmoney(-5); }, sent([&](TestServerGame& t) {
             cashNow(t);
             return t.SendMoneyData(-1, player);
         }),
            [&] { return m_table->m_balance[0] == cash; } },
        { "Money of a joining seat", [&] { m_table->m_balance[0] = xmoney(-5); },
            sent([](TestServerGame& t) { return t.SendMoneyData(0, 0); }),
            [&] { return m_table->m_balance[0] == cash; } },
        { "GameSpec", [&] { m_table->m_money = xmoney(-5); }, sent([&](TestServerGame& t) {
             t.SetMaxTimeOuts(4);
             return t.TrigSendGameSpecData(m_player);
         }),
            [&] { return m_table->m_maxIdle == 4 && m_table->m_money == cash; } },
        { "TournamentInfo", nullptr, sent([](TestServerGame& t) {
             // The mode is 5 only for this one send and is put back before the lambda returns, so
             // the later rows run in the table's own mode.
             int32_t const mode = t.m_tableMode;
             t.m_tableMode = 5;
             int32_t const sentInfo = t.SendTournamentInfo();
             t.m_tableMode = mode;
             return sentInfo;
         }),
            [&] {
                std::string const prefix = std::string(common::messages::kTournamentBusinessUpdatePlayer) + " "
                    + std::to_string(player) + " ";
                // Only the start of the text, up to the player's id, is compared; the standing
                // that follows is left open.
                return std::any_of(posted.m_seen.begin(), posted.m_seen.end(),
                    [&](std::string const& seen) { return seen.rfind(prefix, 0) == 0; });
            } },
        { "JoinRequest", [&] { m_table->m_joinRequestId = 0; }, sent([&](TestServerGame& t) {
             // The client shows a join request only when the owner named in it is its own player.
             t.m_tableOwner = player;
             return t.SendRequestToClient(99, "Bob", "JOIN_REASON") && t.PollRequestQueue();
         }),
            [&] { return m_table->m_joinRequestId == 99; } },
        { "Quit",
            [&] {
                // An open request box keeps ExitGame from leaving, so the box of the row before
                // has to go first.
                if (m_table->m_joinRequestBox)
                    m_table->m_joinRequestBox->Destroy();
            },
            sent([](TestServerGame& t) { return t.SendQuitAllPlayers(); }),
            [&] { return m_table->Called("ExitGame") && m_table->m_exitState != 0; } },
    };
    RunRows(rows);
}

TEST_F(TableProtocolTest, EveryClientRequestReachesTheServerTable)
{
    ASSERT_NO_FATAL_FAILURE(Join());
    int32_t const player = Player();
    // Turns a check of the server table into an arrival test that runs on the server's thread each
    // time Run asks.
    auto server = [this](std::function<bool(TestServerGame&)> const& check) {
        return [this, check] { return OnServer(check); };
    };
    // Queues an in-process message. The client table picks it up when Run processes the queue and
    // turns it into a request to the server.
    auto post = [](char const* name, char const* argument) {
        msgcoord::Message message(name);
        message.AddArgument(argument);
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    };
    // For-fun tables settle the practice cash.
    auto cash = [&](TestServerGame& t) {
        xmoney amount(-1);
        int32_t found = 0;
        t.GetDatabase()->GetUserForPracticeCash(m_player, amount, found);
        return amount;
    };
    std::vector<Row> const rows = {
        { "AllocateSlot", nullptr, [&] { ASSERT_EQ(m_table->SetWantToAllocSlot(1), 1); },
            [&] {
                return m_table->HaveSlot()
                    && OnServer([&](TestServerGame& t) { return t.GetPlayerConnection(0)->m_user == player; });
            } },
        { "PresentationDone",
            [&] {
                // Begins a presentation and makes sure it counts as unfinished, so that the later
                // change comes from the client's report.
                ASSERT_TRUE(OnServer([](TestServerGame& t) {
                    t.SetTablePresentationStart();
                    return t.IsTablePresentationDone() == 0;
                }));
            },
            [&] { ASSERT_EQ(m_table->SendPresentationDone(), 1); }, server([](TestServerGame& t) {
                // The round cycle sleeps, so the check for finished presentations is made by hand
                // on each try. Once it succeeds, the table goes back to idle for the next rows.
                t.CheckForPresentationDone();
                if (t.IsTablePresentationDone() == 0)
                    return false;
                t.SetState(CServerTableBase::STATE_IDLE);
                return true;
            }) },
        { "ReserveSlot", nullptr, [&] { ASSERT_EQ(m_table->SetWantToReserveSlot(3), 1); },
            server([&](TestServerGame& t) { return t.GetPlayerConnection(2)->m_reservedFor == player; }) },
        { "SetNickname", nullptr, [&] { ASSERT_EQ(m_table->SendChangeNickname("Zed"), 1); },
            [&] {
                return m_table->m_names[0] == "Zed"
                    && OnServer([](TestServerGame& t) { return t.GetPlayerConnection(0)->UserName() == "Zed"; });
            } },
        { "SetPlayerIcon", nullptr, [&] { ASSERT_EQ(m_table->SendChangePlayerIcon(9), 1); },
            [&] {
                return m_table->m_icon[0] == 9 && OnServer([](TestServerGame& t) { return t.m_pPicIndexes[0] == 9; });
            } },
        { "SetSessionLimit", nullptr, [&] { post("Player.PP.SessionLimitUpdated", "30"); },
            server([&](TestServerGame& t) {
                // A missing session counts as not yet arrived. The 30 is sent in minutes and
                // compared in milliseconds.
                GameSessionBase const* session = t.GetGameSession(m_player);
                return session && session->GetSessionLimit() == GameSessionBase::MinutesToMs(30);
            }) },
        { "SetRealityCheck", nullptr, [&] { post("Player.PP.RealityCheckUpdated", "15"); },
            server([&](TestServerGame& t) {
                GameSessionBase const* session = t.GetGameSession(m_player);
                return session && session->GetRealityCheckInterval() == GameSessionBase::MinutesToMs(15);
            }) },
        { "GetForPracticeMoney", [&] { m_table->m_practiceMoneyState = 0; }, [] {},
            [&] { return m_table->m_practiceMoneyState == 3; } },
        { "SetForPracticeMoney",
            [&] {
                // The cash is forced to 5 and read back first, so that 1000 afterwards shows the
                // request took effect.
                ASSERT_TRUE(OnServer([&](TestServerGame& t) {
                    int32_t done = 0;
                    return t.GetDatabase()->PracticeSetUserCash(m_player, xmoney(5), done) && done
                        && cash(t) == xmoney(5);
                }));
                // The rows steer the client's money steps through m_practiceMoneyState: 0 in the
                // row before makes it ask for the amount, 2 here makes it set one.
                m_table->m_defaultMoneyMissing = 0;
            },
            [&] { m_table->m_practiceMoneyState = 2; },
            server([&](TestServerGame& t) { return cash(t) == xmoney(1000); }) },
        { "RequestAnswer",
            [&] {
                OnServer([](TestServerGame& t) {
                    t.SetRequestId(45);
                    return true;
                });
            },
            [&] {
                // Stands in for the button of the request box: the pending answer is sent by the
                // next passes. The id equals the server's 45, which returns to 0 once answered.
                m_table->m_joinRequestId = 45;
                m_table->m_pendingRequestAnswer = 1;
            },
            server([](TestServerGame& t) { return t.GetRequestId() == 0; }) },
        { "DeAllocateSlot (leave)", nullptr, [&] { m_table->ExitGame(); },
            [&] {
                // The leave is complete only when the client wants to exit and the server has
                // freed the seat.
                return m_table->WantExit() == 1
                    && OnServer([](TestServerGame& t) { return t.GetPlayerConnection(0)->m_user == 0; });
            } },
    };
    RunRows(rows);
}
