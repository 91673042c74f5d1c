/*
 * Holds the defaults the transports share: Init only stores the run-time info switch and Exit only
 * reports success, so a derived transport releases its own resources.
 */
#include "wirelink/appserver/appservercommtransportbase.h"

#include "groundwork/log/log.h"

namespace {

ox::log::Log const log("com.appservercomtransportbase");

} // namespace

bool AppServerCommTransportBase::Init(bool runtimeInfo)
{
    m_bRuntimeInfo = runtimeInfo;
    return true;
}

bool AppServerCommTransportBase::Exit() { return true; }

void AppServerCommTransportBase::StateDump() const
{
    log.Info("AppServerCommTransportBase::m_eType: %u", unsigned(m_eType));
    log.Info("AppServerCommTransportBase::m_bRuntimeInfo: %u", unsigned(m_bRuntimeInfo));
}
