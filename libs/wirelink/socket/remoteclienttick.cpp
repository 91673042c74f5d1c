#include "wirelink/comm/commremoteclient.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketticker.h"

namespace {

// Runs the client's handler when it has something to do; the wait drops to
// 0 when it left received packets waiting.
void TickOne(CCommRemoteClient& client, uint32_t& waitTime)
{
    SocketBase const* socket = client.GetSocket();
    if (!SocketBase::Connected(socket) || !(socket->GetReadEvent() || client.NeedProcessing()))
        return;
    bool more = false;
    client.Handler(&more);
    if (more)
        waitTime = 0;
}

} // namespace

void TickRemoteClients(xCommCtx& context, uint32_t& waitTime)
{
    if (!SocketBase::GetTickRemoteClients())
        return;
    auto& clients = context.m_remoteClients;
    // A handler may take its own client (or another) out of the set, so the
    // walk finds its place again after each call.
    for (auto at = clients.begin(); at != clients.end();) {
        CCommRemoteClientBase* current = *at;
        if (auto* client = dynamic_cast<CCommRemoteClient*>(current))
            TickOne(*client, waitTime);
        at = clients.upper_bound(current);
    }
}

void SocketTicker(uint32_t ms, CCommRemoteClient& client)
{
    bool const tick = SocketBase::GetTickRemoteClients();
    if (tick)
        TickOne(client, ms);
    if (SocketBase* socket = client.GetSocket())
        SocketTicker(ms, *socket);
    if (tick)
        TickOne(client, ms);
}
