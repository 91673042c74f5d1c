// Join requests of a listening table: users ask through their user process,
// the owner answers on the player node, and users who ask too often are
// refused for a while without troubling him.
#include "common/servertable/servertablebase.h"

#include "common/servertable/userprocessconnection.h"
#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

namespace {
// Passes join requests from users to the table owner one at a time and brings the answers back. A
// request waits in m_requestQueue until PollRequestQueue hands it to the owner; m_requestId then
// names the user whose answer is awaited and holds the queue back until SendRequestAnswer clears
// it. The flood list is kept beside this path and loses a user when his answer is 1.
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

constexpr char const kInviteResponse[] = "InviteResponse";
constexpr int32_t kAnswerBufferSize = 1024;
} // namespace

int32_t CServerTableBase::SendRequestToClient(uint32_t user, std::string const& name, std::string const& reason)
{
    // A second request of a user who is still queued changes nothing: try_emplace keeps the first
    // name and reason, and the result is 1 all the same.
    m_requestQueue.try_emplace(user, JoinRequest { user, name, reason });
    return 1;
}

int32_t CServerTableBase::PollRequestQueue()
{
    if (m_requestQueue.empty() || m_requestId != 0)
        return 1;
    JoinRequest const request = m_requestQueue.begin()->second;
    int32_t const requester = static_cast<int32_t>(request.m_requester);
    // With no seated owner to ask, the request is answered with 1 at once. m_requestId is set
    // first so that SendRequestAnswer finds its match and puts it back to 0, leaving the next poll
    // free.
    if (m_tableOwner == 0 || !HoldsSeat(m_tableOwner)) {
        m_requestId = requester;
        m_requestQueue.erase(m_requestQueue.begin());
        SendRequestAnswer(requester, 1);
        return 1;
    }
    CCommNode* node = m_pPlayerNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::PollRequestQueue: playerNode SendInit failed");
    if (!SendEnterPrivatePlayerData(node, 0, m_tableOwner, tp::kJoinRequest))
        return log.Error("CServerTableBase::PollRequestQueue: playerNode SendEnterPrivatePlayerData failed");
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kJoinRequest, KEND))
        return log.Error("CServerTableBase::PollRequestQueue: slotAllocNode NewItem 'JOINREQUEST' failed");
    if (!kcbl.NewItem(tp::kRequestId, KLONG, requester, KEND)
        || !kcbl.NewItem(tp::kName, KSTRING, request.m_name.c_str(), KEND)
        || !kcbl.NewItem(tp::kReason, KSTRING, request.m_reason.c_str(), KEND))
        return log.Error("CServerTableBase::PollRequestQueue: playerNode NewItem failed");
    if (!SendExitPrivatePlayerData(node))
        return log.Error("CServerTableBase::PollRequestQueue: playerNode SendExitPrivatePlayerData failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::PollRequestQueue: playerNode SendKCBLPacket failed");
    // Done only once the packet is out: after a failure above, the request is still queued and
    // m_requestId is still 0, so the next poll tries it again.
    m_requestId = requester;
    m_requestQueue.erase(m_requestQueue.begin());
    return 1;
}

int32_t CServerTableBase::SendRequestAnswer(int32_t user, int32_t answer)
{
    // Only the requester's own answer ends his pending request: refusing a
    // flooder while another user's request waits with the owner must not show
    // the owner a second request, whose answers would then be taken as forged.
    if (m_requestId == user)
        m_requestId = 0;
    if (answer == 1)
        RemoveFromFloodList(static_cast<uint32_t>(user));
    UserProcessConnection* target = nullptr;
    for (auto& record : m_connections) {
        if (record->m_user == static_cast<uint32_t>(user) && record->m_connection.IsConnected()) {
            target = record.get();
            break;
        }
    }
    // A requester who has gone is no failure; the pending request and the flood list are already
    // settled.
    if (!target)
        return 1;
    CKCBL message;
    char buffer[kAnswerBufferSize] = {};
    int32_t length = 0;
    if (!message.NewItem(
            kInviteResponse, KULONG, static_cast<uint32_t>(user), KULONG, static_cast<uint32_t>(answer), KEND)
        || !message.Export(buffer, kAnswerBufferSize, &length, 0))
        return log.Error("SendRequestAnswer: could not export KCBL InviteResponse message");
    // One byte more goes out than Export reports: a message of 40 bytes is sent as 41.
    target->m_connection.SendRawData(buffer, static_cast<uint32_t>(length) + 1, false, true);
    return 1;
}

int CServerTableBase::CheckForRequestFlooding(uint32_t user) { return m_floodList.Check(user) ? 1 : 0; }

void CServerTableBase::RemoveFromFloodList(uint32_t user) { m_floodList.Remove(user); }

void CServerTableBase::ClearFloodList() { m_floodList.Clear(); }
