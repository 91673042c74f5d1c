/*
 * Runs CPlayerHistoryLogger against a test database that keeps the rows in memory, and checks what
 * each call writes. Init opens a table session, LogEnterGame gives the customer a player session
 * that later calls look up by his number, and leaving or crashing takes it away again. Bet clicks
 * are only collected per seat until LogBetClicks turns them into one row. A call that has nothing
 * to write still returns 1, while 0 means a failure or a seat out of range.
 */
#include "historytestdb.h"

#include "common/history/playerhistorylogger.h"
#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CGameLink const kLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);

class HistoryLogger : public ::testing::Test {
protected:
    // Three seats, so 0 to 2 are valid in the tests below.
    void SetUp() override { ASSERT_EQ(m_logger.Init(&m_db, kLink, 3), 1); }

    HistoryTestDb m_db;
    CPlayerHistoryLogger m_logger;
};

TEST(HistoryLoggerPractice, ThePracticeDatabaseKeepsTheLoggerIdle)
{
    // With a plain CDBConn the logger stays off, yet Init and the log calls return 1, so callers
    // need no special case for practice play.
    CDBConn practice;
    CPlayerHistoryLogger logger;
    ox::log::CaptureSink sink;
    EXPECT_EQ(logger.Init(&practice, kLink, 3), 1);
    EXPECT_EQ(logger.IsLogging(), 0);
    EXPECT_EQ(logger.LogEnterGame(7, 0), 1);
    EXPECT_EQ(logger.LogData(7, 0, 9, "x"), 1);
    EXPECT_EQ(logger.BetClick(0, xmoney(5), 0), 1);
    EXPECT_EQ(logger.LogBetClicks(7, 0), 1);
    EXPECT_EQ(logger.LogExitGame(7, 0), 1);
    EXPECT_EQ(logger.LogUserCrashed(7, 0), 1);
    EXPECT_EQ(logger.IsLoggingPlayer(7), 0);
    EXPECT_EQ(logger.Exit(), 0) << "no table session to end";
    EXPECT_TRUE(sink.Lines().empty());
}

TEST_F(HistoryLogger, RowsCarrySeatPrefixPartsAndDoubledQuotes)
{
    ASSERT_EQ(m_logger.LogEnterGame(7, 1), 1);
    EXPECT_EQ(m_logger.IsLoggingPlayer(7), 1);
    m_logger.IncRound();
    // A row has four parts of 255 characters, 1020 in all. The 1019 a's and the b fill them
    // exactly, so the b is the last character kept and the 80 z's fall away.
    std::string const long1100 = std::string(1019, 'a') + "b" + std::string(80, 'z');
    // Seat -1 puts no "SEAT=" prefix in front, which leaves all 1020 characters to the text.
    ASSERT_EQ(m_logger.LogData(7, -1, 9, long1100.c_str()), 1);
    ASSERT_EQ(m_logger.LogData(7, 2, 9, "it's 'quoted'"), 1);
    // A seat outside the table is not an error here: the row is written, only without the prefix.
    ASSERT_EQ(m_logger.LogData(7, 3, 9, "seat 3 is outside"), 1);
    ASSERT_EQ(m_db.rows.size(), 4u);

    HistoryTestDb::Row const& enter = m_db.rows[0];
    EXPECT_EQ(enter.type, CPlayerHistoryLogger::ROW_ENTER_GAME);
    EXPECT_EQ(enter.playerSession, 100);
    EXPECT_EQ(enter.tableSession, 55);
    EXPECT_EQ(enter.round, 0);
    EXPECT_EQ(enter.parts[0], "SEAT=1;");

    HistoryTestDb::Row const& split = m_db.rows[1];
    // IncRound ran after the entry was logged, so that row has round 0 and this one round 1.
    EXPECT_EQ(split.round, 1);
    EXPECT_EQ(split.parts[0], std::string(255, 'a'));
    EXPECT_EQ(split.parts[1], std::string(255, 'a'));
    EXPECT_EQ(split.parts[2], std::string(255, 'a'));
    EXPECT_EQ(split.parts[3], std::string(254, 'a') + "b") << "the last 80 characters are dropped";

    // The quotes are already doubled in the text that reaches the database.
    EXPECT_EQ(m_db.rows[2].parts[0], "SEAT=2;it''s ''quoted''");
    EXPECT_EQ(m_db.rows[3].parts[0], "seat 3 is outside");
    EXPECT_EQ(m_logger.LogData(0, 0, 9, "customer 0 is nobody"), 1);
    EXPECT_EQ(m_db.rows.size(), 4u);
}

TEST_F(HistoryLogger, BetOrder)
{
    ASSERT_EQ(m_logger.LogEnterGame(7, 1), 1);
    EXPECT_EQ(m_logger.LogBetClicks(7, 1), 1) << "no clicks, no row";
    EXPECT_EQ(m_logger.BetClick(1, xmoney("2.5"), 0), 1);
    EXPECT_EQ(m_logger.BetClick(1, xmoney(10), 0), 1);
    EXPECT_EQ(m_logger.BetClick(1, xmoney("0.01"), 0), 1);
    // BetClick refuses a seat outside the table, unlike LogData above.
    EXPECT_EQ(m_logger.BetClick(3, xmoney(1), 0), 0);
    EXPECT_EQ(m_logger.LogBetClicks(7, 1), 1);
    ASSERT_EQ(m_db.rows.size(), 2u);
    EXPECT_EQ(m_db.rows[1].type, CPlayerHistoryLogger::ROW_BET_CLICKS);
    // Each click adds its amount with ten decimals and then its seat: 2.5 on seat 1 becomes
    // ",2.5000000000,1".
    EXPECT_EQ(m_db.rows[1].parts[0], "SEAT=1;BETORDER=,2.5000000000,1,10.0000000000,1,0.0100000000,1;");
    EXPECT_EQ(m_logger.LogBetClicks(7, 1), 1);
    EXPECT_EQ(m_db.rows.size(), 2u) << "the clicks are gone";

    // All 101 calls return 1, so the result does not show that the last click was dropped at the
    // limit of 100.
    for (int click = 0; click < 101; ++click)
        EXPECT_EQ(m_logger.BetClick(0, xmoney(1), 0), 1);
    EXPECT_EQ(m_logger.GetBetClickCount(0), 100u) << "the 101st click is ignored";
    EXPECT_EQ(m_logger.LogBetClicks(7, 0), 1);
    EXPECT_EQ(m_logger.GetBetClickCount(0), 0u);
    // Only the start is compared. A click takes 15 characters, so 100 of them need 1500, more than
    // the 1020 a row can hold.
    EXPECT_EQ(m_db.rows.back().parts[0].substr(0, 33), "SEAT=0;BETORDER=,1.0000000000,0,1");
    EXPECT_EQ(m_logger.LogBetClicks(7, 3), 0);
    EXPECT_EQ(m_logger.LogBetClicks(7, -1), 0);
}

TEST_F(HistoryLogger, RejoinKeepsTheSessionAndACrashEndsIt)
{
    ASSERT_EQ(m_logger.LogEnterGame(7, 0), 1);
    m_logger.SetPlayerMayRejoin(7, true);
    // Marking the same customer again does not disturb the rejoin checked below.
    m_logger.SetPlayerMayRejoin(7, true);
    ASSERT_EQ(m_logger.LogExitGame(7, 0), 1);
    // The customer counts as gone even though his session is kept for a return.
    EXPECT_EQ(m_logger.IsLoggingPlayer(7), 0);
    ASSERT_EQ(m_logger.LogEnterGame(7, 2), 1);
    EXPECT_EQ(m_db.rows.back().playerSession, 100) << "the rejoining customer keeps his session";
    EXPECT_EQ(m_db.nextPlayerSession, 101);

    // The mark is set again to show that a crash outweighs it: the next entry gets session 101.
    m_logger.SetPlayerMayRejoin(7, true);
    ASSERT_EQ(m_logger.LogUserCrashed(7, 2), 1);
    EXPECT_EQ(m_db.rows.back().type, CPlayerHistoryLogger::ROW_USER_CRASHED);
    ASSERT_EQ(m_logger.LogEnterGame(7, 2), 1);
    EXPECT_EQ(m_db.rows.back().playerSession, 101) << "a crash ends the session";

    // No mark has been set since the crash, so this exit drops the session and the two calls below
    // find none.
    ASSERT_EQ(m_logger.LogExitGame(7, 2), 1);
    EXPECT_EQ(m_db.rows.back().type, CPlayerHistoryLogger::ROW_EXIT_GAME);
    ox::log::CaptureSink sink;
    EXPECT_EQ(m_logger.LogNewRound(7, 2), 0);
    EXPECT_TRUE(
        sink.Contains("CPlayerHistoryLogger::LogData: Unable to find playersession id for cust id! (cust_id == 7)"));
    EXPECT_EQ(m_logger.LogExitGame(7, 2), 0);
    EXPECT_TRUE(sink.Contains("CPlayerHistoryLogger::LogExitGame: Failed to log exit event for user 7, nSeat 2!"));
    EXPECT_EQ(m_logger.Exit(), 1);
    EXPECT_EQ(m_db.endedTableSessions, 1);
}

TEST(HistoryLoggerErrors, DatabaseFailuresAreLoggedWithTheirText)
{
    HistoryTestDb db;
    db.fail = true;
    // With an error text present the log line carries it; without one, as in the first
    // LogEnterGame below, the line says only that the call returned false.
    db.errors = { "table gone" };
    CPlayerHistoryLogger logger;
    ox::log::CaptureSink sink;
    EXPECT_EQ(logger.Init(&db, kLink, 2), 0);
    EXPECT_TRUE(sink.Contains("CPlayerHistoryLogger::Init: db error: table gone"));

    HistoryTestDb working;
    CPlayerHistoryLogger second;
    ASSERT_EQ(second.Init(&working, kLink, 2), 1);
    working.fail = true;
    EXPECT_EQ(second.LogEnterGame(8, 0), 0);
    EXPECT_TRUE(sink.Contains("CPlayerHistoryLogger::LogEnterGame: db call returned false"));
    working.fail = false;
    // The failed entry leaves nothing behind that would block a second try.
    ASSERT_EQ(second.LogEnterGame(8, 0), 1);
    working.fail = true;
    working.errors = { "disk full" };
    EXPECT_EQ(second.LogNewRound(8, 0), 0);
    EXPECT_TRUE(sink.Contains("LogPlayerHistory: db call returned error:disk full"));
}

} // namespace
