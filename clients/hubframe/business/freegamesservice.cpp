#include "hubframe/business/freegamesservice.h"

#include "common/business/freegames/freegamesbusiness.h"

namespace hubframe::business {

// Its start has no failure to report.
bool FreeGamesService::Init()
{
    common::FreeGamesBusiness::Instance().Init();
    return true;
}

void FreeGamesService::Tick() { common::FreeGamesBusiness::Instance().Tick(); }

void FreeGamesService::Exit() { common::FreeGamesBusiness::Instance().Exit(); }

} // namespace hubframe::business
