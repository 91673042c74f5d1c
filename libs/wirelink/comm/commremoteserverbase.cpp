/*
 * Keeps the accept callback with its two user values and runs it only while the derived server
 * says it is listening.
 */
#include "wirelink/comm/commremoteserverbase.h"

static ox::log::Log const log("com.commremoteserver");

void CCommRemoteServerBase::SetCallbackFunction(CommAcceptCallback callback, void* user, int32_t number)
{
    // A null callback becomes RefuseConnection, so ExecuteCallback needs no null check.
    m_callback = callback ? callback : RefuseConnection;
    m_user = user;
    m_number = number;
}

bool CCommRemoteServerBase::ExecuteCallback()
{
    if (!RemoteServerRunning())
        return Fail(log, "CCommRemoteServerBase::ExecuteCallback: server is not running, this object is not listening");
    return m_callback(this, m_user, m_number);
}
