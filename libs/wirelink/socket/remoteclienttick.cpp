#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketticker.h"

// The thread's remote clients hang in the context; their handler runs here
// once the comm objects are registered (none are, so far).
void TickRemoteClients(xCommCtx& context, uint32_t& waitTime)
{
    if (!SocketBase::GetTickRemoteClients() || context.m_remoteClients.empty())
        return;
    static_cast<void>(waitTime);
}
