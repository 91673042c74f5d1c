/*
 * Keeps the per-thread set of remote clients and ties each member to node routing. Registering
 * inserts the object into the context's m_remoteClients, attaches the thread's nodes and has the
 * other members announce what they know; unregistering undoes the first two. The set holds plain
 * pointers and owns nothing, so an object must leave it before it is destroyed, which the
 * destructor ensures.
 */
#include "wirelink/comm/commremoteclientbase.h"

#include "wirelink/socket/commcontext.h"

static ox::log::Log const log("com.commremoteclient");

CCommRemoteClientBase::~CCommRemoteClientBase() { UnRegisterRemoteClient(); }

// A failure partway does not roll back the earlier steps; the caller has to run
// UnRegisterRemoteClient, as ConnectExit does.
bool CCommRemoteClientBase::RegisterRemoteClient()
{
    if (!RemoteClientList_Add(this))
        return Fail(log, "CCommRemoteClientBase::RegisterRemoteClient: Unable to add object to list");
    if (!AddRemoteCommToCommNode(this))
        return Fail(log, "CCommRemoteClientBase::RegisterRemoteClient:AddRemoteCommToCommNode: Function failed");
    LogData(">Register<", nullptr, 0);
    if (!SendOtherSideNodesToComm(this))
        return Fail(log, "CCommRemoteClientBase::RegisterRemoteClient:SendOtherSideNodesToComm: Function failed");
    return true;
}

void CCommRemoteClientBase::UnRegisterRemoteClient()
{
    LogData(">UnRegister<", nullptr, 0);
    RemoveRemoteCommFromCommNode(this);
    RemoteClientList_Remove(this);
}

bool CCommRemoteClientBase::RemoteClientList_Add(CCommRemoteClientBase* client)
{
    xCommCtx* context = GetContext();
    if (!context)
        return log.Error("RemoteClientList_Add: ctx is NULL");
    // The result is false when the client is already in the set, so registering twice without
    // unregistering fails.
    return context->m_remoteClients.insert(client).second;
}

void CCommRemoteClientBase::RemoteClientList_Remove(CCommRemoteClientBase* client)
{
    xCommCtx* context = GetContext();
    if (!context) {
        log.Error("RemoteClientList_Remove: ctx is NULL");
        return;
    }
    context->m_remoteClients.erase(client);
}

bool CCommRemoteClientBase::SendOtherSideNodesToComm(CCommBase* target)
{
    if (!target->AcceptNodes() || !target->AcceptNodeRoutingFromOtherComm())
        return true;
    if (!glb)
        return log.Error("SendOtherSideNodesToComm: glb is NULL");
    xCommCtx* context = GetContext();
    if (!context)
        return true;
    for (CCommRemoteClientBase* other : context->m_remoteClients) {
        if (other == target || !other->AcceptNodes())
            continue;
        // One member's failure is only logged, so the others still get to announce their nodes and
        // the registration goes on.
        if (!other->SendOtherSideNodes(target))
            log.Error("SendOtherSideNodesToComm: comm->SendOtherSideNodes function failed.");
    }
    return true;
}

void CCommRemoteClientBase::SetRemoteLocation(char const* host, int32_t port)
{
    m_remoteLocation = host ? host : "";
    m_remotePort = port;
}
