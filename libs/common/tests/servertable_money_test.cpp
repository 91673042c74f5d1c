/*
 * Runs a table server against practice databases to check three things: the cash and jackpot
 * calls, the time-difference requests of clients, and the handler that finishes a newly made
 * table. Each test writes a table record, starts a table from it and then calls the table directly
 * or sends it a request through the fixture's nodes. Two small database classes stand in where a
 * test must count look-ups or choose their result. The tests lean on the fixture's table, database
 * file and log, so cases that loop must end one table and delete the file before they make the
 * next.
 */
#include "servertablefixture.h"

#include "common/servertable/servercreatetable.h"
#include "common/session/gamesessionbase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tp = tableprotocol;

namespace {
bool Contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// The practice database, counting the user look-ups.
class CountingDb : public CDBConn {
public:
    int32_t GetUserInfo(uint32_t userId, c2dbUser* user, int32_t& result, std::string* text) override
    {
        // Counts first and then forwards, so the table still gets the real practice user.
        ++m_userInfos;
        return CDBConn::GetUserInfo(userId, user, result, text);
    }
    int m_userInfos { 0 };
};

// A practice database whose jackpot look-up works but finds `m_found`.
class JackpotDb : public CDBConn {
public:
    int32_t JPPracticeGetAmount(uint32_t jackpot, xmoney& amount, int32_t& result) override
    {
        // The base call fills `amount`, but its `result` is overwritten and the return is fixed at
        // 1, so a test varies nothing but the found value.
        CDBConn::JPPracticeGetAmount(jackpot, amount, result);
        result = m_found;
        return 1;
    }
    int32_t m_found { 1 };
};
} // namespace

TEST_F(ServerTableTest, MoneyGoesThroughTheSessionsAndTheTablesCash)
{
    struct Case {
        int32_t mode;
        bool readsCash;
    } const cases[] = { { 3, true }, { 4, true }, { 7, true }, { 0, true }, { 5, false } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        // Drops the record of the previous pass, so the table starts with this case's mode.
        std::filesystem::remove(Relocated("c2table.db"));
        CreateTableRecord(c.mode);
        ASSERT_EQ(StartTable(0), 1);
        // Starts at -1 so that a call which leaves the amount untouched cannot pass for the
        // expected 1000.
        xmoney cash(-1);
        int32_t found = -1;
        // The cash counts as read when both the return value and `found` are nonzero; for mode 5
        // at least one of them has to be 0.
        EXPECT_EQ(m_table->db_GetUserCash(m_alice, cash, found) != 0 && found != 0, c.readsCash);
        if (c.readsCash) {
            EXPECT_EQ(cash, xmoney(1000));
        }
        m_table->ExitTable();
        m_table.reset();
    }

    // A decrease alone books as the pair with an increase of 0.
    std::filesystem::remove(Relocated("c2table.db"));
    CreateTableRecord(3);
    ASSERT_EQ(StartTable(0), 1);
    int32_t done = -1;
    EXPECT_EQ(m_table->db_DecUserCash(m_alice, xmoney(5), 1, done, 0), 0) << "no session yet";
    // `done` began at -1, so 0 here shows that the refused call wrote it.
    EXPECT_EQ(done, 0);
    ASSERT_EQ(m_table->AllocateSlot(0, static_cast<int32_t>(m_alice)), 1);
    ASSERT_NE(m_table->CreateGameSession(m_alice), nullptr);
    EXPECT_EQ(m_table->CreateGameSession(m_alice), nullptr) << "one session per user";
    EXPECT_EQ(m_table->db_DecUserCash(m_alice, xmoney(5), 1, done, 0), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Cash(m_alice), xmoney(995));
    // The pair form takes 5 and adds 0, just as the plain decrease did: 1000 to 995, then 995 to
    // 990. The increase of 30 below makes 1020.
    EXPECT_EQ(m_table->db_DecIncUserCash(m_alice, xmoney(5), 1, xmoney(0), 0, done), 1);
    EXPECT_EQ(Cash(m_alice), xmoney(990));
    EXPECT_EQ(m_table->db_IncUserCash(m_alice, xmoney(30), 2, done, 0), 1);
    EXPECT_EQ(Cash(m_alice), xmoney(1020));
    EXPECT_EQ(m_table->db_DecUserCash(m_alice, xmoney(5000), 1, done, 0), 0) << "more than he has";
    EXPECT_EQ(done, 0);

    EXPECT_EQ(m_table->SynchronizeUser(m_alice), 0) << "mode 0 synchronises nothing";
    m_table->ExitTable();

    // A practice jackpot that is not found gives 0 though the call worked.
    auto db = std::make_unique<JackpotDb>();
    // The table takes ownership of the database, so this pointer is good only as long as the table
    // keeps it.
    JackpotDb* jackpots = db.get();
    m_table = std::make_unique<TestServerGame>();
    m_table->UseDatabase(std::move(db));
    ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    xmoney amount;
    EXPECT_EQ(m_table->db_JPGetAmount(0, amount), 1);
    jackpots->m_found = 0;
    EXPECT_EQ(m_table->db_JPGetAmount(0, amount), 0);
    // 2 is refused like 0: the amount counts as found for a result of exactly 1, not for any
    // nonzero value.
    jackpots->m_found = 2;
    EXPECT_EQ(m_table->db_JPGetAmount(0, amount), 0);
}

TEST_F(ServerTableTest, TimeDifferenceRequestsAskTheDatabaseOncePerUser)
{
    CreateTableRecord(7);
    FakeClock clock;
    Connect();
    auto db = std::make_unique<CountingDb>();
    CountingDb* counting = db.get();
    m_table = std::make_unique<TestServerGame>();
    m_table->UseDatabase(std::move(db));
    CServerTableBase::SetGlobalServerGameConfigForTesting(1);
    int32_t const started = m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 3, 0);
    // Put back before the assertion, because a failing ASSERT returns at once and would leave the
    // setting on for later tests.
    CServerTableBase::SetGlobalServerGameConfigForTesting(0);
    ASSERT_EQ(started, 1);
    // Requests go out only after the server's client knows the node of each peer.
    for (std::string const& name : m_peerNames)
        ASSERT_TRUE(PumpNodesUntil([&] {
            return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
        }));

    // The same user asks twice. Both requests are answered, but the database is asked once, since
    // the user is kept after the first look-up.
    for (int request = 0; request < 2; ++request) {
        Send(SlotAllocNode, [&](CKCBL& kcbl) {
            kcbl.NewItem(tp::kRequestTimeDiff, KEND);
            kcbl.NewItem(tp::kId, KLONG, static_cast<int32_t>(m_alice), KEND);
        });
        Pump(3);
    }
    std::vector<std::string> const answers = Received(SlotAllocNode);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(
        Contains(answers[0], "RequestTimeDiffAnswer\nId = " + std::to_string(m_alice) + "\nAnswer = 1\nTableType = 7"))
        << answers[0];
    EXPECT_EQ(counting->m_userInfos, 1);
    EXPECT_NE(m_table->GetUser(static_cast<int32_t>(m_alice), 0), nullptr);
    // One entry per request, not per user: Alice's two requests leave two.
    EXPECT_EQ(m_table->TimeDiffServerCount(), 2u);

    // Servers whose client never measures leave the list at their time-out.
    clock.Advance(31000);
    Pump(2);
    EXPECT_EQ(m_table->TimeDiffServerCount(), 0u);
}

TEST_F(ServerTableTest, TableCreationHandsTheDefaultsToTheGame)
{
    Put("xrs/config_game_values.xrs", "{ = Roulette\n Value = 5\n}\n{ = Poker\n Value = 9\n}\n");
    struct Case {
        uint32_t options;
        bool listening;
        char const* name;
        std::vector<std::string> calls;
        bool recordKept;
    } const cases[] = {
        { 0, false, "Roulette", { "ReadValues 5", "ValuesRead false" }, false },
        { 1, false, "Roulette", { "ReadValues 5", "ValuesRead true" }, false },
        { 0, true, "Roulette", { "ReadValues 5", "ValuesRead false" }, true },
        { 0, false, "Blackjack", { "ValuesRead false" }, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.listening ? " listening" : ""));
        std::filesystem::remove(Relocated("c2table.db"));
        CreateTableRecord(3, c.options);
        CServerTableBase::SetGlobalServerGameConfigForTesting(c.listening ? 1 : 0);
        ASSERT_EQ(StartTable(c.listening ? 4 : 0), 1);
        CServerTableBase::SetGlobalServerGameConfigForTesting(0);

        DefaultGameValues values;
        values.SetReader(c.name, m_table->m_reader);
        CServerCreateTable creator(m_table.get());
        creator.SetParseFunction(&values, DefaultGameValues::ParseTableOptions);
        int32_t finished = 0;
        EXPECT_EQ(creator.Handler(finished), 1);
        EXPECT_EQ(finished, 1);
        // Compares the whole list, so the order counts too: the values are read before the game is
        // told that reading is over.
        EXPECT_EQ(m_table->m_reader.m_calls, c.calls);
        c2dbTable record;
        int32_t found = 0;
        m_db.GetTableInfo(kTableId, &record, found);
        EXPECT_EQ(found != 0, c.recordKept);
        m_table->ExitTable();
        m_table.reset();
    }

    // A failing parse function stops the walk.
    std::filesystem::remove(Relocated("c2table.db"));
    CreateTableRecord(3);
    ASSERT_EQ(StartTable(0), 1);
    CServerCreateTable creator(m_table.get());
    int calls = 0;
    // Captures nothing, so it converts to a plain function pointer; the counter reaches it through
    // the context argument.
    auto fail = [](void* context, c2dbTable*) -> int32_t {
        ++*static_cast<int*>(context);
        return 0;
    };
    creator.SetParseFunction(&calls, fail);
    // Registered a second time on purpose: the count of 1 below shows that nothing more runs once
    // a parse function has returned 0.
    creator.SetParseFunction(&calls, fail);
    int32_t finished = 0;
    EXPECT_EQ(creator.Handler(finished), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(m_log.Contains("CServerCreateTable::Handler: Error parsing options"));
    // Without a record the handler fails too.
    EXPECT_EQ(creator.Handler(finished), 0);
}
