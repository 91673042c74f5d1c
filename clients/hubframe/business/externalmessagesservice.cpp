#include "hubframe/business/externalmessagesservice.h"

#include "common/bridge/externalmessages.h"

namespace hubframe::business {

// False also when the installation does not ask for the bridge.
bool ExternalMessagesService::Init()
{
    m_started = true;
    return common::ExternalMessages::Instance().Init();
}

// The bridge ends a half-made start itself; a closed bridge ignores it.
void ExternalMessagesService::Exit()
{
    if (m_started)
        common::ExternalMessages::Instance().Exit();
}

} // namespace hubframe::business
