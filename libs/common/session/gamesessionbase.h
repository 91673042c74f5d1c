#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/frame/timer.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>

class CDBConn;
class CServerTableBase;

// A server table's companion for one customer at the table: books his
// money, keeps his totals wagered and won, sends him the game timer every
// 30 s and, when created with limits active, the reality check and the
// session-limit message. Game modules may derive their own sessions: the
// order of the virtual operations is part of their interface.
//
// Lines go to "game.general.gamesessionhandler". A session without a table
// makes no player calls and reports the player neither locked nor shut out.
// The session runs on the table's thread, where its timers fire.
class GameSessionBase : public CTimer {
public:
    // The database and table are not owned and must outlive the session.
    GameSessionBase(CDBConn* database, CServerTableBase* table, uint32_t customer, uint32_t gameId, uint32_t tableId,
        uint32_t realityCheckMinutes, uint32_t sessionLimitMinutes, bool limitsActive);
    GameSessionBase(GameSessionBase const&) = default;
    GameSessionBase& operator=(GameSessionBase const&) = default;

    // ---- virtual operations, in slot order (the first two are CTimer's) ----

protected:
    // The 30-second pass; the arguments are not read.
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

public:
    ~GameSessionBase() override;
    // Starts the 30-second timer and sends the first game timer.
    virtual bool Init();
    virtual bool Finish(bool keep);
    virtual bool StoreReconnect();
    virtual bool RestoreReconnect();
    virtual void DeleteReconnect();
    virtual void NewRound();
    virtual bool DecIncUserCash(
        xmoney const& decrease, int32_t decreaseType, xmoney const& increase, int32_t increaseType);
    virtual bool JPIncrease(uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, bool countAsBet);
    virtual bool JPDecrease(uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, xmoney& paid);
    virtual bool AddFreeGameRound(uint32_t round);
    virtual bool AddFreeGameWin(uint32_t round, xmoney const& amount);
    // Minutes; 0 switches the limit off. Runs one timer pass at once.
    virtual void SetSessionLimit(uint32_t minutes);
    virtual void SetRealityCheckInterval(uint32_t minutes);
    virtual void SetWaitForTransactionsDone(bool wait);
    virtual void LogStartRound();

protected:
    virtual bool PPCheckUserLimits(bool& locked, bool lockOnly, bool thirdFlag);
    virtual bool CheckGameStatus(bool& disabled);

public:
    [[nodiscard]] uint32_t GetCustomerId() const { return m_customer; }
    [[nodiscard]] xmoney const& GetTotalWagered() const { return m_totalWagered; }
    [[nodiscard]] xmoney const& GetTotalWon() const { return m_totalWon; }
    [[nodiscard]] bool IsSessionLimitExceeded() const { return m_sessionLimitExceeded; }
    // Milliseconds, saturated at the largest 32-bit value.
    [[nodiscard]] uint32_t GetSessionLimit() const { return m_sessionLimit; }
    [[nodiscard]] uint32_t GetRealityCheckInterval() const { return m_realityCheckInterval; }

    // Minutes as milliseconds, saturated so that a long limit never wraps into
    // a short one.
    static uint32_t MinutesToMs(uint32_t minutes);

protected:
    CDBConn* m_database;
    CServerTableBase* m_table; // may be null
    uint32_t m_customer;
    uint32_t m_gameId;
    uint32_t m_tableId;
    uint32_t m_realityCheckInterval; // ms, 0 for none
    uint32_t m_sessionLimit; // ms, 0 for none
    bool m_sessionLimitExceeded { false };
    bool m_transactionsDone { false }; // nothing here sets it; derived sessions may
    bool m_waitForTransactions { false };
    bool m_firstRealityCheckPending { true };
    Tick m_lastRealityCheck;
    Tick m_sessionStart;
    xmoney m_totalWagered;
    xmoney m_totalWon;
    bool m_limitsActive;
};
