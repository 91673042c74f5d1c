#pragma once

#include "common/session/noncashgamesession.h"

// The session of play for fun: books bets, wins and jackpots in the practice
// database; the base's totals stay untouched.
class ForFunGameSession : public NonCashGameSession {
public:
    ForFunGameSession(CDBConn* database, CServerTableBase* table, uint32_t customer, uint32_t gameId, uint32_t tableId);
    ForFunGameSession(ForFunGameSession const&) = default;
    ForFunGameSession& operator=(ForFunGameSession const&) = default;

    ~ForFunGameSession() override;
    // True only when the database booked it and set its done flag.
    bool DecIncUserCash(
        xmoney const& decrease, int32_t decreaseType, xmoney const& increase, int32_t increaseType) override;
    bool JPIncrease(uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, bool countAsBet) override;
    // The database writes the amount paid out into `paid`.
    bool JPDecrease(uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, xmoney& paid) override;
};
