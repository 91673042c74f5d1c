/*
 * Forwards start, tick and stop to the tournament singleton; Tick and Exit do nothing until Init
 * has been called, whatever Init returned.
 */
#include "hubframe/business/tournamentservice.h"

#include "common/business/tournament/tournamentbusiness.h"

namespace hubframe::business {

bool TournamentService::Init()
{
    m_started = true;
    return common::TournamentBusiness::Instance().Init();
}

void TournamentService::Tick()
{
    if (m_started)
        common::TournamentBusiness::Instance().Tick();
}

void TournamentService::Exit()
{
    if (m_started)
        common::TournamentBusiness::Instance().Exit();
}

} // namespace hubframe::business
