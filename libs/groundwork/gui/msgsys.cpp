/*
 * Hands registrations and sends of internal messages to one registry in the globals, made by the
 * first call that needs it. A receiver's destructor takes it out of that registry, so no later
 * send reaches a destroyed object.
 */
#include "groundwork/gui/msgsys.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/msgsysregistry.h"

CMsgSys::~CMsgSys() { UnregisterAllMsgs(); }

int32_t CMsgSys::MsgHandler(uint32_t, int32_t, int32_t) { return 0; }

int32_t CMsgSys::RegisterMsg(CMsgSys* receiver, uint32_t msg, int32_t priority)
{
    if (!glb || !receiver)
        return 0;
    if (!glb->internalMessageRegistrations)
        glb->internalMessageRegistrations = new MsgSysRegistry;
    glb->internalMessageRegistrations->Register(receiver, msg, priority);
    receiver->m_registered = true;
    return 1;
}

int32_t CMsgSys::SendMsg(uint32_t msg, int32_t a, int32_t b)
{
    if (!glb)
        return 0;
    if (!glb->internalMessageRegistrations)
        glb->internalMessageRegistrations = new MsgSysRegistry;
    return glb->internalMessageRegistrations->Send(msg, a, b) ? 1 : 0;
}

void CMsgSys::UnregisterAllMsgs()
{
    if (!m_registered)
        return;
    // The registry may not exist when a receiver dies, since m_registered starts true even without
    // a registration.
    if (glb && glb->internalMessageRegistrations)
        glb->internalMessageRegistrations->UnregisterAll(this);
    m_registered = false;
}
