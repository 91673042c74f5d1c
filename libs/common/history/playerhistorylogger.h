#pragma once

#include "groundwork/money/xmoney.h"
#include "groundwork/value/gamelink.h"

#include <cstdint>
#include <string>
#include <vector>

class CDBConn;

// Writes the history events of a server table's seated players (enter,
// exit, crash, new round, bet order) as rows into the database's player
// history. Idle until Init finds history switched on for the game: every
// logging call then succeeds without writing. Results are 1 for success and
// 0 for failure after one line on "game.general.playerhistory".
class CPlayerHistoryLogger {
public:
    // Row types of the logger; game modules may write others through LogData.
    enum ERowType : int32_t {
        ROW_NEW_ROUND = 0,
        ROW_ENTER_GAME = 1,
        ROW_EXIT_GAME = 2,
        ROW_USER_CRASHED = 3,
        ROW_BET_CLICKS = 4,
    };
    static constexpr size_t kMaxBetClicks = 100;
    static constexpr size_t kPartLength = 255;
    static constexpr size_t kParts = 4;

    CPlayerHistoryLogger() = default;
    virtual ~CPlayerHistoryLogger() = default;
    // A copy would log the same sessions twice.
    CPlayerHistoryLogger(CPlayerHistoryLogger const&) = delete;
    CPlayerHistoryLogger& operator=(CPlayerHistoryLogger const&) = delete;

    // `database` stays the caller's and must outlive the logger's use.
    int32_t Init(CDBConn* database, CGameLink const& link, int32_t seats);
    // Ends the table session; 0 also when there was none.
    int32_t Exit();
    [[nodiscard]] int IsLogging() const { return m_logging != 0 ? 1 : 0; }
    [[nodiscard]] int IsLoggingPlayer(int32_t customer) const;

    int32_t LogEnterGame(int32_t customer, int32_t seat);
    int32_t LogExitGame(int32_t customer, int32_t seat);
    // As LogExitGame, but the player session always ends.
    int32_t LogUserCrashed(int32_t customer, int32_t seat);
    int32_t LogNewRound(int32_t customer, int32_t seat);
    // Records one bet click of the seat (at most 100 a round).
    int32_t BetClick(int32_t seat, xmoney const& amount, int32_t unused);
    // Writes the seat's clicks as one "BETORDER=,<amount>,<seat>...;" row and
    // forgets them.
    int32_t LogBetClicks(int32_t customer, int32_t seat);
    void ClearBetClicks(int32_t seat);
    // The clicks the seat holds; 0 for a seat outside the table.
    [[nodiscard]] size_t GetBetClickCount(int32_t seat) const;
    void IncRound() { ++m_round; }
    // A customer on the rejoin list keeps his player session across a leave.
    void SetPlayerMayRejoin(int32_t customer, bool may);
    // One row: "SEAT=<seat>;" and the data (for a seat of the table), cut into
    // four parts of 255 characters with single quotes doubled.
    int32_t LogData(int32_t customer, int32_t seat, int32_t type, char const* data);

private:
    struct SPlayerSessionPair {
        int32_t customer;
        int32_t playerSession;
    };
    struct SBetClick {
        xmoney amount;
        int32_t seat;
    };

    [[nodiscard]] bool IsSeat(int32_t seat) const { return seat >= 0 && seat < m_seats; }
    [[nodiscard]] bool MayRejoin(int32_t customer) const;
    [[nodiscard]] SPlayerSessionPair const* FindSession(int32_t customer) const;
    // Frees the customer's seats and, unless he may rejoin, ends his session.
    void PlayerSessionListRemove(int32_t customer);
    int32_t LogLeave(int32_t customer, int32_t seat, ERowType type);
    // Logs the database's next error (or that the call failed) behind
    // `method`; 0 for the caller to return.
    int32_t DatabaseFailure(char const* method) const;

    CDBConn* m_database { nullptr }; // not owned
    int32_t m_tableSession { 0 };
    std::vector<SPlayerSessionPair> m_playerSessions;
    uint32_t m_logging { 0 };
    int32_t m_round { 0 };
    CGameLink m_gameLink { -1, 0, TABLE_TYPE_NONE, 0 };
    std::vector<int32_t> m_seatCustomers; // 0 or -1 when free
    std::vector<std::vector<SBetClick>> m_betClicks;
    int32_t m_seats { 0 };
    std::vector<int32_t> m_rejoinList;
};
