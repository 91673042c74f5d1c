// The join of CClientTableBase: time difference, reconnect request and the
// packets held while the server replays the table.
#include "common/table/clienttablebase.h"

#include "common/table/tableprotocol.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffclient.h"

#include <cstring>
#include <memory>
#include <new>

namespace tp = tableprotocol;

// Advances the join one pass at a time: a time-difference request, the time-difference client,
// then a reconnect request, with progress kept in member fields so that a pass may stop anywhere.
// InitExitHandler drives this and also the exit states, which take precedence. While
// m_reconnectMode is 1, live table packets are stored in m_packetLog and replayed ones are fed to
// the table node. The end marker switches the mode off and releases the stored packets from the
// player's own Hello onwards.
static ox::log::Log const log("game.general.clienttablebase");

namespace {

constexpr uint32_t kFirstResendMs = 10000;
constexpr uint32_t kAnswerTimeoutMs = 30000;

// Lets unique_ptr return packets from BuildPacket through DeletePacket instead of plain delete.
struct PacketDeleter {
    void operator()(SXPacket* packet) const { DeletePacket(packet); }
};

// Whether `data` parses and holds a "Hello" of `player`; false after a line
// when it does not parse.
bool ParseHeld(std::vector<char> const& data, int32_t player, bool& hello)
{
    hello = false;
    CKCBL document;
    if (!document.Import(data.data(), static_cast<int32_t>(data.size())))
        return log.Error("ClientTableBase::RecvPacketCallbackTableNode:Couldn't import rawData");
    document.FirstItem();
    int32_t id = 0;
    while (document.FindItem(tp::kHello)) {
        if (document.GetLong(0, &id) && id == player) {
            hello = true;
            break;
        }
        // Steps past a Hello of another player, or the search would find the same item again. With
        // Hellos for 4 and 7 and player 7, the second round matches. Running out of items is no
        // error: hello just stays false.
        if (!document.NextItem(0))
            break;
    }
    return true;
}

} // namespace

int32_t CClientTableBase::SetupTimeDiff()
{
    m_timeDiffClient = std::make_unique<CTimeDiffClient>(
        GetTableName(), ":timeDiff", static_cast<int32_t>(GetTable().tableId()), 0, 0, false);
    m_timeDiffClient->SetId(m_playerId);
    m_timeDiffClient->SetObjName(GetTableName(), GetTableSubType());
    if (!m_timeDiffClient->Init()) {
        char const* error = m_timeDiffClient->GetErrorMsg();
        // The fallback text keeps a null pointer from reaching %s.
        return log.Error("%s", error ? error : "CClientTableBase::SetupTimeDiff: Init failed");
    }
    return 1;
}

int32_t CClientTableBase::SendTimeDiffRequest()
{
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit() || !node->sendKCBL.NewItem(tp::kRequestTimeDiff, KEND)
        || !node->sendKCBL.NewItem(tp::kId, KLONG, m_playerId, KEND) || !node->SendKCBLPacket(false))
        return 0;
    // Restarted on each successful send, so both the resend threshold and the timeout count from
    // the latest request, not the first.
    m_timeRequestSent.Update();
    return 1;
}

// Returns 0 on timeout, a failed receive or an incomplete answer. A result of 1 with answer at 0
// means keep waiting.
int32_t CClientTableBase::WaitTimeDiffAnswer(int32_t& answer)
{
    answer = 0;
    if (m_timeRequestSent.Elapsed() > kAnswerTimeoutMs) {
        m_resendThreshold = kFirstResendMs;
        return log.Error("CClientTableBase::WaitTimeDiffAnswer: Request Timeout!");
    }
    CCommNode* node = m_pSlotAllocNode.get();
    if (node && node->IsDataAvailable(true)) {
        if (!node->RecvKCBLPacket())
            return 0;
        CKCBL& kcbl = node->recvKCBL;
        kcbl.MainChunk();
        kcbl.FirstItem();
        int32_t result = 1;
        if (kcbl.FindItem(tp::kRequestTimeDiffAnswer)) {
            int32_t id = 0;
            int32_t tableType = 0;
            kcbl.FirstItem();
            if (!kcbl.GetItem(tp::kId, KLONG, &id, KEND))
                result = log.Error("Can't get id");
            kcbl.FirstItem();
            // Testing result first means that one missing field ends the reading, so only the
            // first failure is logged.
            if (result && !kcbl.GetItem(tp::kAnswer, KLONG, &answer, KEND))
                result = log.Error("Can't get answer");
            kcbl.FirstItem();
            if (result && !kcbl.GetItem(tp::kTableType, KLONG, &tableType, KEND))
                result = log.Error("Can't get tabletype");
            if (result) {
                SetPlayMode(tableType);
                // The id is checked only for an answer of 1; other values are passed on whatever
                // the id. The play mode above is set before this check.
                if (answer == 1 && id != m_playerId)
                    answer = 0;
                m_resendThreshold = kFirstResendMs;
            } else {
                answer = 0;
            }
        }
        node->RecvKCBLFree();
        return result;
    }
    uint32_t const waited = m_timeRequestSent.Elapsed();
    if (waited > m_resendThreshold) {
        log.Info("TimeDiffReq resent after %u ms", static_cast<unsigned>(waited));
        SendTimeDiffRequest();
        // Each wait is longer than the last because sending restarts the clock. From a threshold
        // of 10000, resends come after about 10 s and then 20 s more; the next wait ends in the
        // timeout at 30 s, about 60 s after the first request.
        m_resendThreshold += kFirstResendMs;
    }
    return 1;
}

int32_t CClientTableBase::SetupReconnectNode()
{
    m_pReconnectNode.reset(
        new (std::nothrow) CCommNode(m_nodeFlag, GetTableName(), static_cast<uint32_t>(GetTable().tableId()), 0, 0));
    if (!m_pReconnectNode)
        return 0;
    m_pReconnectNode->SetId(static_cast<uint32_t>(m_playerId));
    m_pReconnectNode->SetObjName(GetTableName(), GetTableSubType());
    if (!m_pReconnectNode->InitCommNode(GetNodeType()))
        return 0;
    m_pReconnectNode->recvKCBL.RestartMode(0);
    // The hook receives a raw pointer to this object, so the node must not deliver packets after
    // the object is gone.
    m_pReconnectNode->SetPacketCallbackRecv(&CClientTableBase::RecvHook, this);
    return 1;
}

int32_t CClientTableBase::SendReconnectRequest()
{
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit() || !node->sendKCBL.NewItem(tp::kRequestReconnect, KEND)
        || !node->sendKCBL.NewItem(tp::kId, KLONG, m_playerId, KEND) || !node->SendKCBLPacket(false))
        return 0;
    m_reconnectRequestSent.Update();
    return 1;
}

// Turns the reply into three cases: positive is accepted, -1 is refused, and 0 is nothing for this
// player yet. A refusal arrives as 0 and is changed to -1 to tell it from silence. There is no
// timeout here; InitExitHandler checks the clock, which also covers a missing node.
int32_t CClientTableBase::WaitReconnectAnswer(int32_t& answer)
{
    answer = 0;
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->IsDataAvailable(true))
        return 1;
    if (!node->RecvKCBLPacket())
        return 0;
    CKCBL& kcbl = node->recvKCBL;
    kcbl.MainChunk();
    kcbl.FirstItem();
    int32_t result = 1;
    if (kcbl.FindItem(tp::kRequestReconnectAnswer)) {
        int32_t id = 0;
        kcbl.FirstItem();
        if (!kcbl.GetItem(tp::kId, KLONG, &id, KEND))
            result = log.Error("Can't get id");
        kcbl.FirstItem();
        if (result && !kcbl.GetItem(tp::kAnswer, KLONG, &answer, KEND))
            result = log.Error("Can't get answer");
        if (!result)
            answer = 0;
        else if (id != m_playerId)
            answer = 0; // another player's answer
        else if (answer == 0)
            answer = -1; // refused: the table leaves
    }
    node->RecvKCBLFree();
    return result;
}

// Meant to be called repeatedly. Exit state 0 continues the join below, 1 waits for the server, 4
// waits out the delay, 2 lasts one pass, and 3 is where each path ends. Once m_joinFlag is set
// nothing more happens until a leave clears it.
int32_t CClientTableBase::InitExitHandler()
{
    if (m_joinFlag)
        return 1;
    switch (m_exitState) {
    case 0:
        break;
    case 1: {
        if (!m_keepWindow) {
            if (HideMainWindowBeforeExit())
                ShowGameWindow(false);
            xHandler();
        }
        int got = 0;
        if (!WaitForExitSignal(got))
            return log.Error("Couldn't get exit signal from server");
        if (got) {
            // Practice play without bot mode takes state 2 and so ignores an armed delay;
            // otherwise the delay decides between 4 and 3.
            if (IsPracticePlay() && !m_botMode)
                m_exitState = 2;
            else
                m_exitState = m_delayedExit ? 4 : 3;
        }
        return 1;
    }
    case 4:
        if (m_delayedExitStart.Elapsed() > m_delayedExitTime)
            m_exitState = 3;
        return 1;
    case 2:
        // Ends on the next pass with or without a configured default amount:
        // otherwise a table without one would never leave.
        m_exitState = 3;
        return 1;
    default:
        return 1;
    }

    if (m_timeStep == 0) {
        // Set first so that setup and the first request happen once. Later requests come from
        // WaitTimeDiffAnswer.
        m_timeStep = 1;
        (void)SetupTimeDiff();
        SendTimeDiffRequest();
    }
    if (!m_timeAnswerReceived && !m_timeDiffDone) {
        int32_t answer = 0;
        if (!WaitTimeDiffAnswer(answer)) {
            log.Error("No Answer on ReqTimeDiff, exit game..");
            // The failure becomes an exit, and the pass still returns 1.
            m_exitState = 3;
            return 1;
        }
        if (answer)
            m_timeAnswerReceived = 1;
    }
    if (m_timeAnswerReceived && !m_timeDiffDone) {
        if (!m_timeDiffClient || !m_timeDiffClient->Handler()) {
            m_timeDiffFailed = 1;
            char const* error = m_timeDiffClient ? m_timeDiffClient->GetErrorMsg() : nullptr;
            return log.Error("%s", error ? error : "CClientTableBase::InitExitHandler: No time-difference client");
        }
        if (m_timeDiffClient->IsClientDone())
            m_timeDiffDone = 1;
    }
    // In create mode the join goes no further: no reconnect is requested, and m_joinFlag is not
    // set here.
    if (!m_timeDiffDone || m_createMode)
        return 1;
    if (m_reconnectStep == 0) {
        m_reconnectStep = 1;
        // Must be on before the request goes out, so that live packets arriving ahead of the
        // replay are held.
        m_reconnectMode = 1;
        SetupReconnectNode();
        SendReconnectRequest();
    }
    if (m_reconnectStep == 1) {
        int32_t answer = 0;
        if (!WaitReconnectAnswer(answer))
            return log.Error("ClientHandler:WaitReconnect");
        // Acceptance completes the join but does not stop the holding of packets; only the end
        // marker does that.
        if (answer == 1 || answer > 1) {
            m_joinFlag = 1;
        } else if (answer < 0) {
            log.Error("CClientTableBase::InitExitHandler: Reconnect refused, leaving the table");
            m_exitState = 3;
        } else if (m_reconnectRequestSent.Elapsed() > kAnswerTimeoutMs) {
            log.Error("CClientTableBase::InitExitHandler: No answer on the reconnect request, leaving the table");
            m_exitState = 3;
        }
    }
    return 1;
}

// Sorts packets of the table node during a reconnect. Outside that mode each one passes with
// accept at 1; inside it, live packets are stored and refused, and replayed ones pass.
int32_t CClientTableBase::RecvPacketCallbackTableNode(char*& data, uint32_t& length, int32_t& accept)
{
    accept = 1;
    if (m_reconnectMode == 0)
        return 1;
    CKCBL document;
    if (!document.Import(data, static_cast<int32_t>(length)))
        return log.Error("ClientTableBase::RecvPacketCallbackTableNode:Couldn't import rawData");
    document.FirstItem();
    if (!document.FindItem(tp::kReconnectEnd)) {
        // RecvPacketCallback sets m_replaying around its feed, which is the only thing here that
        // tells a replayed packet from a live one.
        accept = m_replaying;
        if (m_replaying)
            return 1;
        HeldPacket held;
        // Copied because the bytes are needed after this call returns. The session index is saved
        // with them, so that the rebuilt packet carries the one from its arrival.
        held.data.assign(data, data + length);
        held.sessionIndex = m_pTableNode ? m_pTableNode->GetSessionIndex() : 0;
        m_packetLog.push_back(std::move(held));
        return 1;
    }
    // Switched off before feeding, or the released packets would be stored again on their way
    // through this callback.
    m_reconnectMode = 0;
    // Drops what came before the player's Hello but keeps the Hello itself. From A, B, Hello, C
    // the table gets Hello and C; with no matching Hello it gets nothing.
    while (!m_packetLog.empty()) {
        bool hello = false;
        if (!ParseHeld(m_packetLog.front().data, m_playerId, hello)) {
            m_packetLog.pop_front();
            return 0;
        }
        if (hello)
            break;
        m_packetLog.pop_front();
    }
    // Taken out first: feeding goes through this callback again.
    std::deque<HeldPacket> held;
    held.swap(m_packetLog);
    CCommNode* node = m_pTableNode.get();
    for (HeldPacket& packet : held) {
        if (!node)
            break;
        std::unique_ptr<SXPacket, PacketDeleter> built(
            BuildPacket(PACKET_TYPE_CNODE, node->GetId(), node->GetName(), node->GetType(), packet.sessionIndex,
                packet.data.data(), static_cast<uint32_t>(packet.data.size()), false));
        if (built)
            (void)node->RecvIncomingFromComm(built.get());
    }
    accept = 1;
    return 1;
}

// Repackages a replayed packet under the table node's id, name, type and current session index and
// feeds it there. The original is never accepted, and outside reconnect mode or without a table
// node it is dropped.
int32_t CClientTableBase::RecvPacketCallback(char*& data, uint32_t& length, int32_t& accept)
{
    accept = 0;
    CCommNode* node = m_pTableNode.get();
    if (m_reconnectMode != 1 || !node)
        return 1;
    m_replaying = 1;
    std::unique_ptr<SXPacket, PacketDeleter> built(BuildPacket(PACKET_TYPE_CNODE, node->GetId(), node->GetName(),
        node->GetType(), node->GetSessionIndex(), data, length, false));
    if (built)
        (void)node->RecvIncomingFromComm(built.get());
    // Cleared right after the feed so that live packets are held again. If the feed carried the
    // end marker, the stored packets have already gone through inside that call.
    m_replaying = 0;
    return 1;
}
