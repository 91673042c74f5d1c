/*
 * Answers one time request and then waits for the client's closing item, one Handler step at a
 * time. Init sets state 1 (request awaited); sending the answer leads to 2 (Done awaited), and
 * receiving Done to 3 (finished). Handler also returns true when no data was there, so progress
 * shows only in GetState and IsClientDone. Handler checks no time limit; the owner has to ask
 * ReachedTimeout.
 */
#include "wirelink/node/timediffserver.h"

#include "groundwork/log/log.h"

namespace {

ox::log::Log const log("com.timediff");

} // namespace

CTimeDiffServer::CTimeDiffServer(
    char const* name, char const* name2, int32_t first, int32_t second, int32_t third, bool serialized)
    : CCommNode(serialized, name, name2, static_cast<uint32_t>(first), static_cast<uint32_t>(second),
        static_cast<uint32_t>(third))
{
}

CTimeDiffServer::~CTimeDiffServer() { Exit(); }

void CTimeDiffServer::SetId(int32_t id)
{
    CCommNode::SetId(static_cast<uint32_t>(id));
    m_idSet = true;
}

// Only the pointer is stored, so `text` must outlive the server. It stays set after later steps
// succeed.
bool CTimeDiffServer::Fail(char const* text)
{
    m_errorText = text;
    return log.Error("%s", text);
}

bool CTimeDiffServer::Init()
{
    if (!m_nameSet)
        return Fail("CTimeDiffServer::Init:name has not been initialized");
    if (!m_idSet)
        return Fail("CTimeDiffServer::Init: id has not been initialized");
    if (!InitCommNode(CNODE_SERVER))
        return Fail("CTimeDiffServer::Init: InitCommNode: Function failed");
    m_state = 1;
    return true;
}

bool CTimeDiffServer::Handler()
{
    if (!m_idSet || !m_nameSet)
        return Fail("CTimeDiffServer::Handler:The timediffserver is not initialized");
    switch (m_state) {
    case 1:
        if (!IsDataAvailable(false))
            return true;
        if (!RecvKCBLPacket())
            return Fail("CTimeDiffServer::Handler:RecvKCBLPacket:Function failed");
        if (!recvKCBL.FindItem("RequestTime"))
            return Fail("CTimeDiffServer::Handler:FindItem (RequestTime):Function failed");
        if (!SendInit())
            return Fail("CTimeDiffServer::Handler:SendInit:Function failed");
        // The tick is fetched as the answer is built. The client assumes this moment lies half way
        // through its round trip, so slow work added between here and the send would skew its
        // offset.
        if (!sendKCBL.NewItem("RequestTimeAnswer", KULONG, Tick::GetLatestTick(), KEND))
            return Fail("CTimeDiffServer::Handler:NewItem:Function failed");
        if (!SendKCBLPacket(false))
            return Fail("CTimeDiffServer::Handler:SendKCBLPacket:Function failed");
        RecvKCBLFree();
        // Reached only once the answer is sent; a failure before this leaves the server expecting
        // a request.
        m_state = 2;
        return true;
    case 2:
        if (!IsDataAvailable(false))
            return true;
        if (!RecvKCBLPacket())
            return Fail("CTimeDiffServer::Handler:RecvKCBLPacket:Function failed");
        if (!recvKCBL.FindItem("Done"))
            return Fail("CTimeDiffServer::Handler:FindItem (Done):Function failed");
        m_clientDone = true;
        RecvKCBLFree();
        m_state = 3;
        return true;
    case 3:
        return true;
    // Met when SetId was called but Init has not succeeded, or on the call after the default case.
    case 0:
        return Fail("CTimeDiffServer::Handler:The server is in an invalid state");
    default:
        m_state = 0;
        return true;
    }
}

// Clears m_clientDone too, so the owner has to read IsClientDone first. The destructor runs this
// again after an explicit call.
void CTimeDiffServer::Exit()
{
    m_idSet = false;
    m_nameSet = false;
    m_clientDone = false;
    ExitCommNode();
}
