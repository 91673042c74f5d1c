// Leaving the table, the max-round and deposit boxes, and the lobby's
// tournament and cashier messages of CClientTableBase.
#include "common/table/clienttablebase.h"

#include "common/history/playerhistorydll.h"
#include "common/table/tableprotocol.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "wirelink/node/commnode.h"

namespace tp = tableprotocol;

// Leaves a table in two stages: a de-allocation request goes out through m_pSlotAllocNode, and
// m_joinFlag and m_exitState then record that it was sent, so that InitExitHandler can carry the
// exit on in later passes. WaitForExitSignal is the polling half and looks for the server's
// confirmation on the same node. Dialog presses are split likewise: the callback stores the button
// in m_maxRoundButton, and MaxRoundButtonHandler acts on it afterwards. The lobby handlers set
// flags or start one of the two leave requests.
static ox::log::Log const log("game.general.clienttablebase");

namespace {
constexpr int32_t kMaxRoundWindow = 20;
constexpr int32_t kButtonOk = 101;
constexpr int32_t kButtonCancel = 106;
constexpr uint32_t kExitSignalTimeoutMs = 30000;
} // namespace

void CClientTableBase::ExitGame()
{
    // While the join request box is showing no leave goes out; a caller such as RestartToForReal
    // has then only set its flag.
    if (!m_joinRequestBox || !m_joinRequestBox->IsShowing())
        SendLeaveMsg();
}

// Returns 1 only when the whole packet was sent. On failure m_joinFlag and m_exitState keep their
// values, but the boxes and the player history are already gone.
int32_t CClientTableBase::SendLeaveMsg()
{
    if (m_practiceMoneyBox)
        m_practiceMoneyBox->Destroy();
    if (m_joinRequestBox)
        m_joinRequestBox->Destroy();
    m_playerHistory.reset();
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit() || !SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kDeAllocateSlot)
        || !node->sendKCBL.NewItem(tp::kSlot, KLONG, tp::kLeaveTable, KEND) || !SendExitPrivatePlayerData(node)
        || !node->SendKCBLPacket(false))
        return 0;
    // InitExitHandler returns at once while m_joinFlag is set, so without this reset exit state 1
    // would never be processed.
    m_joinFlag = 0;
    m_exitState = 1;
    return 1;
}

// One polling pass. A result of 1 with got at 0 means call again, 1 with got at 1 means this
// player's exit arrived, and 0 means an error or timeout.
int CClientTableBase::WaitForExitSignal(int& got)
{
    got = 0;
    // The clock starts on the first pass only, so the limit covers the whole wait and not a single
    // pass.
    if (!m_waitingForExit) {
        m_waitingForExit = true;
        m_exitSignalStart.Update();
    }
    int result = 1;
    if (m_exitSignalStart.Elapsed() >= kExitSignalTimeoutMs) {
        result = log.Error("CClientTableBase::WaitForExitSignal: Timeout.");
    } else {
        CCommNode* node = m_pSlotAllocNode.get();
        if (!node) {
            result = log.Error("CClientTableBase::WaitForExitSignal: No node.");
        } else if (node->IsDataAvailable(true)) {
            if (!node->RecvKCBLPacket()) {
                result = log.Error("CClientTableBase::WaitForExitSignal: Failed to receive packet.");
            } else {
                CKCBL& kcbl = node->recvKCBL;
                kcbl.MainChunk();
                kcbl.FirstItem();
                if (kcbl.FindItem(tp::kExit)) {
                    int32_t id = 0;
                    // Rewound so that the id is found wherever it lies relative to the exit item.
                    kcbl.FirstItem();
                    if (!kcbl.GetItem(tp::kId, KLONG, &id, KEND))
                        result = log.Error("CClientTableBase::WaitForExitSignal: Failed to get data.");
                    else if (id == m_playerId)
                        got = 1;
                    else
                        log.Info("CClientTableBase::WaitForExitSignal: Gor exit message for another player (%d).", id);
                }
                node->RecvKCBLFree();
            }
        }
    }
    // Returns before the flag is cleared, which keeps the clock running: after another player's
    // exit at 12000 ms, 18000 ms remain. Success or an error clears it, and a later wait starts
    // afresh.
    if (result && !got)
        return 1;
    m_waitingForExit = false;
    return result;
}

// The delay counts from this call, not from the server's signal. With 5000 ms armed and the signal
// after 3000, exit state 4 lasts about 2000 ms more.
void CClientTableBase::UseDelayedExit(uint32_t ms)
{
    m_delayedExit = 1;
    m_delayedExitTime = ms;
    m_delayedExitStart.Update();
}

void CClientTableBase::RestartToForReal()
{
    m_wantRestart = 1;
    ExitGame();
}

void CClientTableBase::OnMaxRoundOk(bool toCashier)
{
    if (toCashier)
        m_wantCashier = 1;
    else
        m_wantRestart = 1;
    ExitGame();
}

int32_t CClientTableBase::ShowMaxRoundMsg()
{
    if (m_maxRoundBox)
        return 1;
    m_maxRoundBox = std::make_unique<CDialog>();
    if (!m_messageRes
        || m_maxRoundBox->Create(m_messageRes.get(), kMaxRoundWindow, &CClientTableBase::MaxRoundCallback, 0, this)
            != 1) {
        // Removes the box that failed to open; otherwise the check at the top would report it as
        // shown on the next call.
        DestroyMaxRoundMsg();
        return log.Error("CClientTableBase::ShowMaxRoundMsg Couldn't create msgbox");
    }
    return 1;
}

int32_t CClientTableBase::DestroyMaxRoundMsg()
{
    if (m_maxRoundBox) {
        m_maxRoundBox->Destroy();
        m_maxRoundBox.reset();
        xHandler();
    }
    return 1;
}

int32_t CClientTableBase::DestroyDepositMsg()
{
    if (m_depositBox) {
        m_depositBox->Destroy();
        m_depositBox.reset();
    }
    return 1;
}

// Only notes the press, 1 for OK and 2 for cancel. The box stays alive here because its event is
// still being delivered.
void CClientTableBase::MaxRoundCallback(int32_t event, int32_t, intptr_t control, intptr_t, void* user)
{
    auto* table = static_cast<CClientTableBase*>(user);
    if (!table || event != XGUI_RELEASED)
        return;
    if (control == kButtonOk) {
        table->MsgBoxButtonPressed();
        table->m_maxRoundButton = 1;
    } else if (control == kButtonCancel) {
        table->MsgBoxButtonPressed();
        table->m_maxRoundButton = 2;
    }
}

void CClientTableBase::MaxRoundButtonHandler()
{
    int32_t const button = m_maxRoundButton;
    if (button != 1 && button != 2)
        return;
    if (m_messageMode == 0) {
        DestroyMaxRoundMsg();
    } else {
        DestroyDepositMsg();
        m_money = xmoney(-1);
    }
    // Mode 0 closes the max-round box and passes false, mode 1 closes the deposit box and passes
    // true. Any other mode closes the deposit box but passes false.
    bool const deposit = m_messageMode == 1;
    // Cleared before the handlers run, so one press is handled once.
    m_maxRoundButton = 0;
    if (button == 1)
        OnMaxRoundOk(deposit);
    else
        OnMaxRoundCancel(deposit);
}

// ---- lobby messages; copies from outside the process change nothing ----

void CClientTableBase::OnTournamentEnded(msgcoord::Message const& message)
{
    if (message.IsFromOutside())
        return;
    m_tournamentEnded = 1;
    DisableSlotAllocButtons();
}

void CClientTableBase::OnTournamentRebuyMode(msgcoord::Message const& message)
{
    if (message.IsFromOutside())
        return;
    m_inRebuyMode = 1;
    DisableSlotAllocButtons();
}

void CClientTableBase::OnTournamentRebuyDoneMessage(msgcoord::Message const& message)
{
    if (!message.IsFromOutside())
        OnTournamentRebuyDone(message.Arguments());
}

void CClientTableBase::OnTournamentRebuyDone(std::list<std::string> const&)
{
    m_inRebuyMode = 0;
    m_seatWanted = 3;
    // The buttons are enabled here only if the request could not be sent.
    if (!SendWantAlloc())
        EnableSlotAllocButtons();
}

void CClientTableBase::OnTournamentForceLeave(msgcoord::Message const& message)
{
    if (message.IsFromOutside())
        return;
    // Sends the same items as SendLeaveMsg but goes straight to exit state 3, skipping the wait
    // for the server's signal. If sending fails, the state stays unchanged and no ordinary leave
    // is tried.
    if (m_tableMode == 5 && m_tournamentEnded && m_inTournamentBonusGame) {
        m_playerHistory.reset();
        CCommNode* node = m_pSlotAllocNode.get();
        if (node && node->SendInit() && SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kDeAllocateSlot)
            && node->sendKCBL.NewItem(tp::kSlot, KLONG, tp::kLeaveTable, KEND) && SendExitPrivatePlayerData(node)
            && node->SendKCBLPacket(false)) {
            m_joinFlag = 0;
            m_exitState = 3;
        }
        return;
    }
    SendLeaveMsg();
}

void CClientTableBase::OnCashierOpen(msgcoord::Message const& message)
{
    if (!message.IsFromOutside())
        m_inCashier = 1;
}

void CClientTableBase::OnCashierClose(msgcoord::Message const& message)
{
    if (!message.IsFromOutside())
        m_inCashier = 0;
}
