#include "servertablefixture.h"

#include "common/session/forfungamesession.h"
#include "groundwork/frame/timer.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> s_sent;

// Keeps what the player node would send, and sends nothing.
int32_t RecordPlayerNode(CCommNode*, char*& data, uint32_t& length, int32_t& send)
{
    s_sent.emplace_back(data, length);
    send = 0;
    return 1;
}

// A session with its protected checks open to the tests.
class OpenSession : public GameSessionBase {
public:
    using GameSessionBase::GameSessionBase;
    using GameSessionBase::PPCheckUserLimits;
};

// A practice database with a scripted lock and booking.
class ScriptedDb : public CDBConn {
public:
    int32_t PPCheckUserLock(uint32_t, bool& locked, std::string& until, std::string& by, std::string& reason) override
    {
        locked = m_locked;
        until = "20300101";
        by = "support";
        reason = "asked";
        return 1;
    }
    int32_t DecIncUserCash(uint32_t, int32_t, int32_t, int32_t, xmoney const&, int32_t, xmoney const&, int32_t,
        uint32_t, xmoney*, xmoney*, xmoney*, xmoney*, int32_t& result, std::string const&, bool) override
    {
        result = 0;
        return 1;
    }
    bool m_locked { false };
};

size_t Count(std::string const& keyword)
{
    size_t count = 0;
    for (std::string const& text : s_sent)
        count += text.find(keyword) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace

class GameSessionTest : public ServerTableTest {
protected:
    void SetUp() override
    {
        ServerTableTest::SetUp();
        CreateTableRecord(7);
        ASSERT_EQ(StartTable(0), 1);
        m_table->Node(PlayerNode)->SetPacketCallbackSend(RecordPlayerNode);
        s_sent.clear();
    }
    // Moves the clock on in timer passes of the main loop.
    void Play(uint32_t ms, uint32_t step = 30000)
    {
        for (uint32_t passed = 0; passed < ms; passed += step) {
            m_clock.Advance(step);
            Tick(true).Update();
            xUpdateObjTimers();
        }
    }

    FakeClock m_clock;
};

TEST_F(GameSessionTest, ForFunSessionsSendOnlyTheGameTimer)
{
    ForFunGameSession session(m_table->GetDatabase(), m_table.get(), m_alice, kGameId, kTableId);
    ASSERT_TRUE(session.Init());
    xUpdateObjTimers(); // the main loop takes the new timer in
    EXPECT_EQ(Count("GameTimer = 1, 0"), 1u);
    EXPECT_EQ(Count("BetLimitUpdate"), 1u) << "a non-cash session starts each round with a bet-limit update";
    Play(120000);
    EXPECT_EQ(Count("GameTimer"), 5u);
    EXPECT_EQ(Count("GameTimer = 1, 2"), 1u);

    session.SetSessionLimit(1);
    session.SetRealityCheckInterval(1);
    EXPECT_EQ(Count("GameTimer"), 7u) << "each call sends one game timer at once";
    Play(600000);
    EXPECT_EQ(Count("GameTimer"), 27u);
    EXPECT_EQ(Count("RealityCheck"), 0u);
    EXPECT_EQ(Count("SessionLimitExceeded"), 0u);
}

TEST_F(GameSessionTest, LimitsFireOnTimeAndStopTheTimer)
{
    // Reality checks at the first pass at or after 30 minutes, then 29:40 apart.
    OpenSession checks(m_table->GetDatabase(), m_table.get(), m_alice, kGameId, kTableId, 30, 0, true);
    ASSERT_TRUE(checks.Init());
    xUpdateObjTimers(); // the main loop takes the new timer in
    Play(29 * 60000 + 30000);
    EXPECT_EQ(Count("RealityCheck"), 0u);
    Play(30000);
    EXPECT_EQ(Count("RealityCheck = 30,"), 1u);
    Play(29 * 60000 + 30000);
    EXPECT_EQ(Count("RealityCheck"), 1u);
    Play(30000);
    EXPECT_EQ(Count("RealityCheck = 60,"), 1u);
    checks.RemoveAllTimers();

    // One exceeded limit with the whole minutes; the game timer stops.
    s_sent.clear();
    OpenSession limited(m_table->GetDatabase(), m_table.get(), m_alice, kGameId, kTableId, 0, 45, true);
    ASSERT_TRUE(limited.Init());
    xUpdateObjTimers(); // the main loop takes the new timer in
    Play(50 * 60000);
    EXPECT_EQ(Count("SessionLimitExceeded = 45"), 1u);
    size_t const timers = Count("GameTimer");
    Play(10 * 60000);
    EXPECT_EQ(Count("GameTimer"), timers);
    limited.SetSessionLimit(0);
    EXPECT_TRUE(limited.IsSessionLimitExceeded()) << "an exceeded limit stays exceeded";
    EXPECT_EQ(limited.GetSessionLimit(), 0u);

    // 71,583 minutes would wrap to 12.7 s in 32 bits; it saturates instead.
    s_sent.clear();
    OpenSession huge(m_table->GetDatabase(), m_table.get(), m_alice, kGameId, kTableId, 0, 71583, true);
    EXPECT_EQ(huge.GetSessionLimit(), UINT32_MAX);
    ASSERT_TRUE(huge.Init());
    xUpdateObjTimers(); // the main loop takes the new timer in
    Play(60 * 60000);
    EXPECT_EQ(Count("SessionLimitExceeded"), 0u);
}

TEST_F(GameSessionTest, LockChecksAndBookings)
{
    m_table->ExitTable();
    auto db = std::make_unique<ScriptedDb>();
    ScriptedDb* scripted = db.get();
    m_table = std::make_unique<TestServerGame>();
    m_table->UseDatabase(std::move(db));
    ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    m_table->Node(PlayerNode)->SetPacketCallbackSend(RecordPlayerNode);
    s_sent.clear();

    OpenSession session(scripted, m_table.get(), m_alice, kGameId, kTableId, 0, 0, true);
    bool locked = true;
    EXPECT_TRUE(session.PPCheckUserLimits(locked, true, false));
    EXPECT_FALSE(locked);
    EXPECT_TRUE(s_sent.empty());
    scripted->m_locked = true;
    EXPECT_TRUE(session.PPCheckUserLimits(locked, true, false));
    EXPECT_TRUE(locked);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_NE(s_sent[0].find("RemainingLossLimit = 0\n RemainingWagerLimit = 0\n Locked = 20300101, support, asked"),
        std::string::npos)
        << s_sent[0];

    // The database did not set its done flag: not booked.
    ForFunGameSession scriptedBooking(scripted, m_table.get(), m_alice, kGameId, kTableId);
    EXPECT_FALSE(scriptedBooking.DecIncUserCash(xmoney(10), 1, xmoney(0), 0));
    // The practice database books into the user's cash.
    ForFunGameSession booking(&m_db, nullptr, m_alice, kGameId, kTableId);
    EXPECT_TRUE(booking.DecIncUserCash(xmoney(100), 1, xmoney(40), 2));
    EXPECT_EQ(Cash(m_alice), xmoney(940));
    EXPECT_EQ(booking.GetTotalWagered(), xmoney(0)) << "for-fun bookings leave the totals";
}
