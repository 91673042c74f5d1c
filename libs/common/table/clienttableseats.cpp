// Seat statuses, seat requests and join requests of CClientTableBase.
#include "common/table/clienttablebase.h"

#include "common/table/tableprotocol.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "wirelink/node/commnode.h"

#include <string>

namespace tp = tableprotocol;

// Runs the local player's way to a seat and keeps the seats in step with the server. Statuses come
// in on one node; seat requests, their answers and join requests share another. A step function
// called repeatedly offers the seat buttons, sends the choice and waits, while the packet reader
// stores the answer in m_seatAnswer for it to pick up. Join requests take a similar detour: the
// dialog callback only notes the button, and the next read pass sends the reply.
static ox::log::Log const log("game.general.clienttablebase");

namespace {

constexpr int32_t kJoinRequestWindow = 351;
constexpr int32_t kJoinRequestText = 355;
constexpr int32_t kJoinRequestYes = 352;
constexpr int32_t kJoinRequestNo = 353;

// The text value 0 of `keyword` (searched from the first item), cut to
// `maxBytes`; empty when missing. Server texts are bounded here.
std::string BoundedText(CKCBL& kcbl, char const* keyword, size_t maxBytes)
{
    kcbl.FirstItem();
    if (!kcbl.FindItem(keyword))
        return std::string();
    char const* text = kcbl.GetString(0);
    std::string value = text ? text : "";
    if (value.size() > maxBytes)
        value.resize(maxBytes);
    return value;
}

// Long `keyword` from the first item; false when missing.
bool Long(CKCBL& kcbl, char const* keyword, int32_t& value)
{
    kcbl.FirstItem();
    return kcbl.GetItem(keyword, KLONG, &value, KEND) != 0;
}

} // namespace

int32_t CClientTableBase::AllocStatusDataAvailable() const
{
    // -1 marks a slot whose status has not arrived yet; a single one keeps the whole table from
    // being ready.
    for (int32_t status : m_slotStatus)
        if (status == -1)
            return 0;
    return 1;
}

// The wish is stored as slot plus one, so that 0 can mean no wish. A second wish is refused until
// SendWantAlloc has sent the first.
int32_t CClientTableBase::SetWantToAllocSlot(int32_t value)
{
    if (m_seatWanted != 0)
        return log.Error("CClientTableBase::SetWantToAllocSlot");
    m_seatWanted = value;
    return 1;
}

int32_t CClientTableBase::SetWantToReserveSlot(int32_t value)
{
    if (m_seatToReserve != 0)
        return log.Error("CClientTableBase::SetWantToReserveSlot");
    m_seatToReserve = value;
    return 1;
}

int32_t CClientTableBase::SendWantAlloc()
{
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit() || !SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kAllocateSlot)
        || !node->sendKCBL.NewItem(tp::kSlot, KLONG, m_seatWanted - 1, KEND) || !SendExitPrivatePlayerData(node)
        || !node->SendKCBLPacket(false))
        return 0;
    // Cleared only after a successful send; a failure keeps the wish for the next attempt.
    m_seatWanted = 0;
    return 1;
}

int32_t CClientTableBase::SendWantReserve()
{
    // Same scheme as SendWantAlloc, with its own stored wish and keyword.
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit() || !SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kReserveSlot)
        || !node->sendKCBL.NewItem(tp::kSlot, KLONG, m_seatToReserve - 1, KEND) || !SendExitPrivatePlayerData(node)
        || !node->SendKCBLPacket(false))
        return 0;
    m_seatToReserve = 0;
    return 1;
}

// Takes at most one packet per call, and an idle node counts as success.
int32_t CClientTableBase::CheckAllocStatusData()
{
    CCommNode* node = m_pSlotStatusNode.get();
    if (!node || !node->IsDataAvailable(true))
        return 1;
    if (!node->RecvKCBLPacket())
        return log.Error("CClientTableBase::CheckAllocStatusData couldn't recv packet");
    CKCBL& kcbl = node->recvKCBL;
    kcbl.MainChunk();
    kcbl.FirstItem();
    if (kcbl.FindItem(tp::kSlotAllocStatus)) {
        for (size_t slot = 0; slot < m_slotStatus.size(); ++slot) {
            int32_t status = 0;
            // The statuses are repeated items in slot order. Each search goes on from the current
            // item, and the NextItem call below keeps it from finding the same one twice. If one
            // is missing, the earlier slots keep their new values and the packet is still
            // released.
            if (!kcbl.FindItem(tp::kSlotStatus) || !kcbl.GetLong(0, &status)) {
                node->RecvKCBLFree();
                return log.Error("CClientTableBase::CheckAllocStatusData couldn't get slotstatus");
            }
            m_slotStatus[slot] = status;
            kcbl.NextItem(0);
        }
        PlayerStatusChanged();
    }
    node->RecvKCBLFree();
    return 1;
}

// Sends a waiting join answer first, then looks at one packet on the allocation node. Each branch
// tests for its own keyword, and a failure in one stops those after it. The packet is deleted only
// when a branch recognised it.
int32_t CClientTableBase::CheckAllocationData()
{
    // -1 means no answer is waiting. A failed send leaves the value in place, so the next call
    // tries again.
    if (m_pendingRequestAnswer != -1 && SendRequestAnswer(m_pendingRequestAnswer))
        m_pendingRequestAnswer = -1;
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SnoopIsDataAvailable())
        return 1;
    if (!node->SnoopRecvKCBLPacket())
        return log.Error("CClientTableBase::CheckAllocationData couldn't recv packet");
    CKCBL& kcbl = node->recvKCBL;
    kcbl.MainChunk();
    bool recognised = false;
    int32_t result = 1;
    auto has = [&kcbl](char const* keyword) {
        kcbl.FirstItem();
        return kcbl.FindItem(keyword) != 0;
    };
    // Slot numbers come from the packet and have to pass this before they are used on a seat.
    auto valid = [this](int32_t slot) { return slot >= 0 && slot < GetSlotCount(); };

    if (has(tp::kJoinRequest)) {
        int32_t requestId = 0;
        int32_t owner = 0;
        Long(kcbl, tp::kRequestId, requestId);
        std::string const name = BoundedText(kcbl, tp::kName, tp::kJoinNameLength);
        std::string const reason = BoundedText(kcbl, tp::kReason, tp::kJoinReasonLength);
        Long(kcbl, tp::kTableOwner, owner);
        // Only the table's owner gets to decide; for others the request still counts as recognised
        // and is deleted.
        if (!m_botMode && owner == m_playerId)
            ShowRequestBox(requestId, name.c_str(), reason.c_str());
        recognised = true;
    }
    if (result && has(tp::kDeallocateSlot)) {
        int32_t slot = 0;
        int32_t id = 0;
        int32_t reason = 0;
        recognised = true;
        if (!Long(kcbl, tp::kSlot, slot) || !Long(kcbl, tp::kId, id) || !Long(kcbl, tp::kReason, reason)) {
            result = log.Error("CClientTableBase::CheckAllocationData: Bad DeallocateSlot message");
        } else {
            m_lastDeallocReason = reason;
            if (valid(slot)) {
                // The notification comes before the seat is released. While the table is exiting
                // it is skipped, but the seat is released all the same.
                if (m_exitState == 0)
                    SlotDeallocated(slot, id, reason);
                DeallocateSlot(slot);
                // Losing the local player's own connection is reported to the caller as a failure,
                // although the packet itself was fine.
                if (id == m_playerId && reason == tp::DEALLOC_REASON_CONNECTION_LOST)
                    result = 0;
            }
        }
    }
    if (result && has(tp::kAllocateSlotAnswer)) {
        int32_t slot = 0;
        int32_t id = 0;
        int32_t answer = 0;
        int32_t tableType = 0;
        recognised = true;
        if (!Long(kcbl, tp::kSlot, slot) || !Long(kcbl, tp::kId, id) || !Long(kcbl, tp::kAnswer, answer)) {
            result = 0;
        } else if (!Long(kcbl, tp::kTableType, tableType)) {
            result = log.Error("Can't get tabletype");
        } else {
            SetPlayMode(tableType);
            // Turns the server's answer into the local player's view. A granted valid slot gives 1
            // for the local player and 0 for someone else; a grant with an invalid slot gives 0; a
            // refusal of the local player on a valid slot gives -1. Other refusals pass through
            // unchanged.
            int32_t reported = answer;
            if (answer == 1 && valid(slot)) {
                reported = id == m_playerId ? 1 : 0;
                if (!AllocateSlot(slot, id))
                    result = 0;
            } else if (answer == 1) {
                reported = 0;
            } else if (valid(slot) && id == m_playerId) {
                reported = -1;
            }
            if (result) {
                // Answers to other players must not reach m_seatAnswer, or AllocRequestHandler
                // would take them for its own.
                if (id == m_playerId)
                    m_seatAnswer = reported;
                HandleAlloc(slot, id, reported);
            }
        }
    }
    if (result && has(tp::kReserveSlotAnswer)) {
        int32_t slot = 0;
        int32_t id = 0;
        int32_t answer = 0;
        recognised = true;
        if (!Long(kcbl, tp::kSlot, slot) || !Long(kcbl, tp::kId, id) || !Long(kcbl, tp::kAnswer, answer)) {
            result = 0;
        } else {
            int32_t reported = answer;
            if (answer == 1 && valid(slot)) {
                reported = id == m_playerId ? 1 : 0;
                // A reserved seat is left without a user id, so GetIndex does not count it as the
                // local player's.
                if (CPlayerConnection* seat = GetPlayerConnection(slot))
                    seat->m_user = 0;
            } else if (answer == 1) {
                reported = 0;
            } else if (valid(slot) && id == m_playerId) {
                reported = -1;
            }
            if (id == m_playerId)
                m_seatAnswer = reported;
            HandleReserve(slot, id, reported);
        }
    }
    // A handler may have taken the nodes down.
    if (m_pSlotAllocNode.get() != node)
        return result;
    node->SnoopFreeKCBL();
    if (recognised)
        node->SnoopDeletePacket();
    return result;
}

// Takes at most one state step per call. 0 waits for all statuses, 1 offers the buttons, 2 waits
// for a choice, 3 and 4 send an allocation or a reservation, 5 waits for the answer, and 6 is
// seated. A choice that is granted runs 2, 3, 5, 6; a refused one goes from 5 back to 1 and the
// buttons return.
int32_t CClientTableBase::AllocRequestHandler()
{
    if (m_createMode || !m_joinFlag)
        return 1;
    switch (m_seatRequestState) {
    case 0:
        if (AllocStatusDataAvailable())
            m_seatRequestState = 1;
        break;
    case 1:
        if (!IsSeated()) {
            if (!EnableSlotAllocButtons())
                return log.Error("Error in enable slot alloc buttons");
            m_seatRequestState = 2;
        }
        // Tested after the buttons were enabled, so a waiting reservation overrides state 2 within
        // the same call. It also works for a player who is already seated.
        if (m_seatToReserve) {
            DisableSlotAllocButtons();
            m_seatRequestState = 4;
        }
        break;
    case 2:
        if (m_seatWanted) {
            DisableSlotAllocButtons();
            m_seatRequestState = 3;
        } else if (IsSeated()) {
            DisableSlotAllocButtons();
            m_seatRequestState = 6;
        }
        break;
    case 3:
        // On failure the state stays at 3 and the wish is kept, so the next call sends it again.
        if (!SendWantAlloc())
            return log.Error("Error in send want alloc");
        m_seatRequestState = 5;
        break;
    case 4:
        if (!SendWantReserve())
            return log.Error("Error in send want alloc");
        m_seatRequestState = 5;
        break;
    case 5:
        if (m_seatAnswer == 1 || m_seatAnswer == -1) {
            // The answer is used up here; otherwise the next request would end at once with the
            // old result. The seat itself decides the next state, since a granted reservation need
            // not seat the player.
            m_seatAnswer = 0;
            m_seatRequestState = IsSeated() ? 6 : 1;
        }
        break;
    case 6:
        if (AllocStatusDataAvailable())
            m_seatRequestState = 0;
        break;
    default:
        break;
    }
    return 1;
}

int32_t CClientTableBase::ShowRequestBox(int32_t requestId, char const* name, char const* reason)
{
    m_joinRequestId = requestId;
    if (!m_joinRequestBox)
        m_joinRequestBox = std::make_unique<CDialog>();
    // An id of 0 means the box has no window yet, so it is created only then and otherwise reused
    // with new text. A failed creation still returns 1.
    if (m_joinRequestBox->GetID() == 0
        && (!m_messageRes
            || m_joinRequestBox->Create(
                   m_messageRes.get(), kJoinRequestWindow, &CClientTableBase::InviteRequestCallback, 0, this)
                != 1))
        return 1;
    if (CControlBase* text = m_joinRequestBox->GetCtrl(kJoinRequestText)) {
        std::string message
            = ResourceStrings::StringListManager::GetSharedInstance().GetString(reason ? reason : "", "");
        std::string const player = name ? name : "";
        // The search resumes behind the inserted name. A player called "{PLAYER}" would otherwise
        // be found and replaced forever. The 8 is the length of the placeholder.
        for (size_t at = message.find("{PLAYER}"); at != std::string::npos;
             at = message.find("{PLAYER}", at + player.size()))
            message.replace(at, 8, player);
        text->SetText(message);
    }
    m_joinRequestBox->ToFront();
    m_joinRequestBox->ShowWindow();
    return 1;
}

// The table comes in through the user pointer given to Create. Nothing is sent from here: the
// choice is stored as 1 or 0, and CheckAllocationData sends it later.
void CClientTableBase::InviteRequestCallback(int32_t event, int32_t, intptr_t control, intptr_t, void* user)
{
    auto* table = static_cast<CClientTableBase*>(user);
    if (!table || event != XGUI_RELEASED || (control != kJoinRequestYes && control != kJoinRequestNo))
        return;
    table->MsgBoxButtonPressed();
    table->m_pendingRequestAnswer = control == kJoinRequestYes ? 1 : 0;
    if (table->m_joinRequestBox)
        table->m_joinRequestBox->Destroy();
}

int32_t CClientTableBase::SendRequestAnswer(int32_t answer)
{
    // With no request open there is nothing to send, and returning 1 lets the caller drop its
    // pending answer.
    if (m_joinRequestId == 0)
        return 1;
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit()
        || !node->sendKCBL.NewItem(tp::kRequestAnswer, KLONG, m_joinRequestId, KLONG, answer, KEND)
        || !node->SendKCBLPacket(false))
        return 0;
    // Reset only once the answer is out, so a failed attempt still knows which request it belongs
    // to.
    m_joinRequestId = 0;
    return 1;
}

int32_t CClientTableBase::HaveSlot() const { return GetIndex(nullptr) >= 0 ? 1 : 0; }

// Returns the highest slot held by the local player, or -1. If given, mySlots must have room for
// one entry per slot and receives 1 or 0 for each.
int32_t CClientTableBase::GetIndex(int32_t* mySlots) const
{
    int32_t found = -1;
    int32_t const slots = static_cast<int32_t>(m_slotStatus.size());
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = GetPlayerConnection(slot);
        // Empty seats carry user 0, so a player id still at 0 would match all of them without the
        // second test.
        bool const mine = seat && seat->m_user == m_playerId && m_playerId != 0;
        if (mine)
            found = slot;
        if (mySlots)
            mySlots[slot] = mine ? 1 : 0;
    }
    return found;
}

int32_t CClientTableBase::DiscardPendingPacket(CCommNode* node)
{
    if (!node || !node->IsDataAvailable(true))
        return 1;
    char* data = nullptr;
    uint32_t length = 0;
    // The buffer handed back belongs to the caller and is released with delete[]; RecvFree then
    // finishes the receive on the node.
    if (!node->RecvPacket(data, length)) {
        log.Error("Couldn't discard pending packet");
        return 0;
    }
    delete[] data;
    node->RecvFree();
    return 1;
}
