/*
 * Runs the opening of a session and each later round through the same step: Init lets the base set
 * itself up, then calls NewRound, which reports its own failures to the log and returns nothing.
 */
#include "common/session/noncashgamesession.h"

#include "common/servertable/servertablebase.h"
#include "groundwork/log/log.h"

namespace {
ox::log::Log const log("game.general.gamesessionhandler");
} // namespace

NonCashGameSession::NonCashGameSession(
    CDBConn* database, CServerTableBase* table, uint32_t customer, uint32_t gameId, uint32_t tableId)
    : GameSessionBase(database, table, customer, gameId, tableId, 0, 0, false)
{
}

NonCashGameSession::~NonCashGameSession() = default;

bool NonCashGameSession::Init()
{
    if (!GameSessionBase::Init())
        return false;
    NewRound();
    return true;
}

void NonCashGameSession::NewRound()
{
    // There is no receiver for the limit update without a table.
    if (!m_table)
        return;
    bool disabled = false;
    if (!CheckGameStatus(disabled))
        log.Error("NonCashGameSession::Init: CheckGameStatus failed");
    if (!m_table->SendBetLimitUpdate(static_cast<int32_t>(m_customer), xmoney(-1), xmoney(-1), false, "", "", ""))
        log.Error("NonCashGameSession::Init: SendBetLimitUpdate failed");
}
