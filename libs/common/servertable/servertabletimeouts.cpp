// The clocks of the round cycle: the table timer with its restore hold, the
// game module's sleep, the idle time-out of an empty listening table, and the
// presentation phase in which every client shows the result.
#include "common/servertable/servertablebase.h"

#include "common/table/tableprotocol.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <cstring>

namespace {
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

constexpr int32_t kIdleTimeOut = 600000; // ms an empty listening table waits before it sends "Quit"

// Values outside the three states still give a printable text and not null, so the result can go
// straight into a %s or a string copy.
char const* StateText(int32_t state)
{
    switch (state) {
    case CPSTATE_IDLE:
        return "CPSTATE_IDLE";
    case CPSTATE_RUNNING:
        return "CPSTATE_RUNNING";
    case CPSTATE_NOCLIENT:
        return "CPSTATE_NOCLIENT";
    default:
        return "INVALID STATE";
    }
}
} // namespace

// While the restore hold is on, the full m_timeout is returned on each call, so the table timer
// does not appear to run down. A sleep or a table going down overrides the hold and gets the real
// remaining time.
int32_t CServerTableBase::TimeLeft()
{
    if (!m_sleeping && m_restoreHold && !m_goingDown)
        return m_timeout;
    int32_t const left = CTableBase::TimeLeft();
    // The frame wait must not sleep past the time-out.
    xSetXHandlerMaxWaitTime(left);
    return left;
}

void CServerTableBase::ServerSleep(int32_t ms)
{
    // Set so that TimeLeft counts the sleep down even during a restore hold. The sleep runs on the
    // ordinary table timer and so replaces whatever time-out was set there.
    m_sleeping = 1;
    SetTimeoutTime(ms, -1);
    StartTimer();
}

// Asks for the slot to be deallocated, for the given reason. An empty seat is still sent, with
// user 0, and a failed send is only logged, so callers learn nothing of it.
void CServerTableBase::PlayerTimeOut(int32_t slot, int32_t reason)
{
    CPlayerConnection const* seat = Seat(slot);
    int32_t const user = seat ? seat->m_user : 0;
    if (!SendDeallocateSlot(slot, user, reason))
        log.Error("CServerTableBase::PlayerTimeOut: SendDeallocateSlot failed for player: %d slot: %d", user, slot);
}

void CServerTableBase::StartIdleTimeout(int32_t ms)
{
    m_idleStart.Update();
    m_idleTimeOut = ms;
}

int32_t CServerTableBase::IdleTimeoutLeft()
{
    // Subtracted in 64 bits and clamped: 600000 ms with 600020 elapsed gives -20 and returns 0,
    // the exact value HandleIdleTimeout tests for.
    int64_t const left = static_cast<int64_t>(m_idleTimeOut) - m_idleStart.Elapsed();
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

// Meant to be called repeatedly. The first call on an empty table starts the clock, a later one
// with no time left sends the quit, and a call that finds players drops the clock, so a new empty
// spell gets the full wait.
void CServerTableBase::HandleIdleTimeout()
{
    if (m_mode != 1)
        return;
    if (HavePlayers())
        RemoveIdleTimeout();
    else if (!HaveIdleTimeout())
        StartIdleTimeout(kIdleTimeOut);
    else if (IdleTimeoutLeft() == 0) {
        SendQuitAllPlayers();
        RemoveIdleTimeout();
    }
}

// The loop does not stop at the first match, because one user may hold several seats and each slot
// has its own record.
void CServerTableBase::AddUserToClientPresentationList(int32_t user)
{
    if (!m_pClientPresentation)
        return;
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (!seat || seat->m_user != user)
            continue;
        log.Info("Player(id:%d) joined game set slot:%d State to CPSTATE_IDLE\n", user, slot);
        m_pClientPresentation[slot] = { CPSTATE_IDLE, user };
    }
}

void CServerTableBase::RemoveUserFromClientPresentationList(int32_t slot)
{
    if (m_pClientPresentation && slot >= 0 && slot < m_slotArrays)
        m_pClientPresentation[slot] = {};
}

// The change reaches every slot of the user who owns this one: if user 7 has slots 0 and 2,
// setting slot 0 to idle sets slot 2 as well.
void CServerTableBase::ChangeClientPresentationStateBySlot(int32_t slot, int32_t state)
{
    if (!m_pClientPresentation || slot < 0 || slot >= m_slotArrays)
        return;
    // Copied by value, because the loop may set this very record's user to -1 and must still match
    // the user's other slots.
    int32_t const user = m_pClientPresentation[slot].user;
    if (user == -1)
        return;
    for (int32_t other = 0; other < m_slotArrays; ++other) {
        ClientPresentation& record = m_pClientPresentation[other];
        if (record.user != user)
            continue;
        log.Info("Switch state from %s to %s for PlayerID:%d (at slot:%d)\n", StateText(record.state), StateText(state),
            user, other);
        record.state = state;
        // The value -1 marks the record as free, so later changes by this slot return early.
        if (state == CPSTATE_NOCLIENT)
            record.user = -1;
    }
}

void CServerTableBase::ChangeClientPresentationState(int32_t user, int32_t state)
{
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == user) {
            // One seat is enough, since the call below carries the state to the user's other
            // slots.
            ChangeClientPresentationStateBySlot(slot, state);
            return;
        }
    }
    log.Info("Tried to change state on player not connected! UserID:%d", user);
}

// Puts every slot that has a client into the running state and starts the clock that
// IsTablePresentationDone measures. Without the record array the table state is left alone.
void CServerTableBase::SetTablePresentationStart()
{
    if (!m_pClientPresentation)
        return;
    for (int32_t slot = 0; slot < m_slotArrays; ++slot) {
        ClientPresentation& record = m_pClientPresentation[slot];
        if (record.state != CPSTATE_NOCLIENT) {
            log.Info("slot:%d, Have player, Presetationstate in %s, set state to CPSTATE_RUNNING", slot,
                StateText(record.state));
            record.state = CPSTATE_RUNNING;
        } else {
            log.Info("slot:%d, Has no player. (is in  CPSTATE_NOCLIENT state)", slot);
        }
    }
    m_presentationStart.Update();
    m_state = STATE_PRESENTATION;
}

// Returns 1 when no slot is running any more, which includes a table with no clients. Before the
// time-out one running slot is enough to return 0; after it the result is 1 in any case.
int CServerTableBase::IsTablePresentationDone()
{
    if (!m_pClientPresentation)
        return 1;
    if (!m_presentationStart.Timeout(m_clientPresentationWaitTimeOut)) {
        for (int32_t slot = 0; slot < m_slotArrays; ++slot) {
            if (m_pClientPresentation[slot].state == CPSTATE_RUNNING)
                return 0;
        }
        return 1;
    }
    bool timedOut = false;
    for (int32_t slot = 0; slot < m_slotArrays; ++slot) {
        if (m_pClientPresentation[slot].state != CPSTATE_RUNNING)
            continue;
        log.Info("PlayerID:%d timed out (%u sec) setting state to CPSTATE_IDLE by force",
            m_pClientPresentation[slot].user, static_cast<unsigned>(m_clientPresentationWaitTimeOut / 1000));
        // This also idles the user's other slots, so the loop skips them and a user with two seats
        // is logged once.
        ChangeClientPresentationStateBySlot(slot, CPSTATE_IDLE);
        timedOut = true;
    }
    // Called after the loop, so it runs once however many clients were late.
    if (timedOut)
        ClientPresentationTimedOut();
    return 1;
}

// Takes at most one packet per call, so it has to be polled while the presentation runs.
void CServerTableBase::CheckForPresentationDone()
{
    CCommNode* node = m_pTableNode.get();
    if (!node || !node->IsDataAvailable(false))
        return;
    if (!node->RecvKCBLPacket())
        return;
    CKCBL& kcbl = node->recvKCBL;
    int32_t user = 0;
    kcbl.MainChunk();
    kcbl.FirstItem();
    bool const done = kcbl.FindItem(tp::kPresentationDone) != 0;
    // The read position goes back to the first item before the second lookup, so the user id is
    // searched for from the start again.
    kcbl.MainChunk();
    kcbl.FirstItem();
    if (done && kcbl.GetItem(tp::kUserId, KLONG, &user, KEND)) {
        ChangeClientPresentationState(user, CPSTATE_IDLE);
        log.Info("PresentationDone received from PlayerID:%d\n", user);
    }
    // Reached for unrelated packets too. The user id has been copied out by now, so nothing still
    // needs the packet.
    node->RecvKCBLFree();
}

void CServerTableBase::GetPresetationStateAsText(char* buffer, int32_t state)
{
    if (buffer)
        std::strcpy(buffer, StateText(state));
}
