/*
 * Starts the inbox through its Task interface; the flag is set before the attempt, so Exit also
 * follows a failed start.
 */
#include "hubframe/business/notewireservice.h"

#include "common/business/notewire/notewirebusiness.h"

namespace hubframe::business {

bool NotewireService::Init()
{
    m_started = true;
    common::Task& task = common::NotewireBusiness::Instance();
    return task.Init();
}

void NotewireService::Exit()
{
    if (m_started)
        common::NotewireBusiness::Instance().Stop();
}

} // namespace hubframe::business
