/*
 * Acknowledges an instant game's start at once in Init and ends the task without sending any
 * request.
 */
#include "common/business/gamestartupcomm/gamestartupcommforinstant.h"

namespace common {

GameStartupCommForInstant::GameStartupCommForInstant(GameStartupParameters const& parameters)
    : m_parameters(parameters)
{
}

bool GameStartupCommForInstant::Init()
{
    SendNotificationMessage(1, 0);
    EndTask();
    return true;
}

} // namespace common
