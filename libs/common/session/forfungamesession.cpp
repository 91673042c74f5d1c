/*
 * Bookings for play for fun go straight to the database connection, with the customer, game and
 * table ids kept by the base classes. Without a database each booking fails at once and nothing is
 * recorded.
 */
#include "common/session/forfungamesession.h"

#include "db/conn/dbconn.h"

#include <string>

ForFunGameSession::ForFunGameSession(
    CDBConn* database, CServerTableBase* table, uint32_t customer, uint32_t gameId, uint32_t tableId)
    : NonCashGameSession(database, table, customer, gameId, tableId)
{
}

ForFunGameSession::~ForFunGameSession() = default;

bool ForFunGameSession::DecIncUserCash(
    xmoney const& decrease, int32_t decreaseType, xmoney const& increase, int32_t increaseType)
{
    if (!m_database)
        return false;
    // The call demands places for its further results; this session has no use for them, so they
    // are dropped on return.
    xmoney scratch[4];
    int32_t done = 0;
    int32_t const result
        = m_database->DecIncUserCash(m_customer, static_cast<int32_t>(m_gameId), 0, 0, decrease, decreaseType, increase,
            increaseType, m_tableId, &scratch[0], &scratch[1], &scratch[2], &scratch[3], done, std::string(), false);
    // Both are needed: the call can succeed while `done` stays 0, and such a booking must not be
    // reported as made.
    return result != 0 && done != 0;
}

bool ForFunGameSession::JPIncrease(uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, bool countAsBet)
{
    if (!m_database)
        return false;
    xmoney scratch[3];
    return m_database->JPIncrease(m_customer, 0, 0, jackpot1, jackpot2, amount, &scratch[0], &scratch[1], &scratch[2],
               countAsBet ? 1 : 0, nullptr, false, false)
        != 0;
}

bool ForFunGameSession::JPDecrease(uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, xmoney& paid)
{
    if (!m_database)
        return false;
    xmoney scratch[3];
    return m_database->JPDecrease(m_customer, 0, 0, jackpot1, jackpot2, amount, paid, &scratch[0], &scratch[1],
               &scratch[2], std::string(), false, false)
        != 0;
}
