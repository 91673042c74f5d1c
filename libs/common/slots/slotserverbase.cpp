/*
 * Hands a finished spin on to the user's game session as a new round.
 */
#include "common/slots/slotserverbase.h"

#include "common/session/gamesessionbase.h"

CSlotServerBase::~CSlotServerBase() = default;

void CSlotServerBase::HandleSpinFinished(uint32_t user)
{
    if (GameSessionBase* session = GetGameSession(user))
        session->NewRound();
}
