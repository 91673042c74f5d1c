#pragma once

#include "common/session/gamesessionbase.h"

// A session for money that is not cash: limits off, and at every new round
// the game-status check and a bet-limit update without limits.
class NonCashGameSession : public GameSessionBase {
public:
    NonCashGameSession(
        CDBConn* database, CServerTableBase* table, uint32_t customer, uint32_t gameId, uint32_t tableId);
    NonCashGameSession(NonCashGameSession const&) = default;
    NonCashGameSession& operator=(NonCashGameSession const&) = default;

    ~NonCashGameSession() override;
    bool Init() override;
    void NewRound() override;
};
