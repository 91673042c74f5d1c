/*
 * Runs the exchange as a state machine that Handler advances by at most one state per call. Init
 * sets state 1 (request to send); then come 2 (answer awaited), 3 (Done to send) and 4 (finished).
 * SetId must come before Init, and Init before Handler. A step that fails leaves the state as it
 * was, so a further Handler call enters the same case again.
 */
#include "wirelink/node/timediffclient.h"

#include "groundwork/log/log.h"

#include <cinttypes>

namespace {

ox::log::Log const log("com.timediff");

} // namespace

CTimeDiffClient::CTimeDiffClient(
    char const* name, char const* name2, int32_t first, int32_t second, int32_t third, bool serialized)
    : CCommNode(serialized, name, name2, static_cast<uint32_t>(first), static_cast<uint32_t>(second),
        static_cast<uint32_t>(third))
{
}

CTimeDiffClient::~CTimeDiffClient() { Exit(); }

void CTimeDiffClient::SetId(int32_t id)
{
    CCommNode::SetId(static_cast<uint32_t>(id));
    m_idSet = true;
}

// Keeps the pointer, not a copy, so the text must outlive the client, as a literal does.
bool CTimeDiffClient::Fail(char const* text)
{
    m_errorText = text;
    return log.Error("%s", text);
}

bool CTimeDiffClient::Init()
{
    if (!m_nameSet)
        return Fail("CTimeDiffClient::Init:name has not been initialized");
    if (!m_idSet)
        return Fail("CTimeDiffClient::Init: id has not been initialized");
    if (!InitCommNode(CNODE_CLIENT))
        return Fail("CTimeDiffClient::Init: InitCommNode: Function failed");
    m_state = 1;
    return true;
}

bool CTimeDiffClient::SendItem(char const* keyword)
{
    if (!SendInit())
        return Fail("CTimeDiffClient::Handler:SendInit:Function failed");
    if (!sendKCBL.NewItem(keyword, KEND))
        return Fail("CTimeDiffClient::Handler:NewItem:Function failed");
    if (!SendKCBLPacket(false))
        return Fail("CTimeDiffClient::Handler:SendKCBLPacket:Function failed");
    return true;
}

bool CTimeDiffClient::Handler()
{
    if (!m_idSet || !m_nameSet)
        return Fail("CTimeDiffClient::Handler:The timediffserver is not initialized");
    switch (m_state) {
    case 1:
        if (!SendItem("RequestTime"))
            return false;
        m_state = 2;
        // Started once the request is sent; both the timeout and the half round trip count from
        // here.
        m_lag.Restart();
        log.Info("Timediff request sent to server.");
        return true;
    case 2: {
        // Checked before looking for data, so an answer found after more than 15000 ms is refused;
        // exactly 15000 still passes.
        if (m_lag.SinceRequest() > kAnswerTimeoutMs)
            return Fail("CTimeDiffClient::Handler:TDC_WAITREQANSWER:Timed out!");
        if (!IsDataAvailable(false))
            return true;
        if (!RecvKCBLPacket())
            return Fail("CTimeDiffClient::Handler:RecvKCBLPacket:Function failed");
        if (!recvKCBL.FindItem("RequestTimeAnswer"))
            return Fail("CTimeDiffClient::Handler:FindItem (RequestTimeAnswer):Function failed");
        uint32_t serverTime = 0;
        if (!recvKCBL.GetULong(0, &serverTime))
            return Fail("CTimeDiffClient::Handler:GetLong:Function failed");
        m_lag.SetServerTime(serverTime);
        // Needs the offset just set. If the request left at local 1000 and an answer of 5000 is
        // handled at 1100, the offset is 3950 and the lag 50, half the round trip.
        log.Info("Timediff succededed. Lag is %" PRIu32 " ms at this moment.", m_lag.ElapsedSince(serverTime));
        RecvKCBLFree();
        m_state = 3;
        return true;
    }
    case 3:
        if (!SendItem("Done"))
            return false;
        m_done = true;
        m_state = 4;
        return true;
    case 4:
        return true;
    case 0:
        return Fail("CTimeDiffClient::Handler:The client is in an invalid state");
    default:
        m_state = 0;
        return true;
    }
}

// Nothing sets m_nameSet again, so the object cannot be reused. m_lag keeps its result, but
// IsClientDone has to be read before this.
void CTimeDiffClient::Exit()
{
    m_idSet = false;
    m_nameSet = false;
    m_done = false;
    ExitCommNode();
}
