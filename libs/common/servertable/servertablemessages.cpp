// Messages of the server table to its players, seat publications (think
// bubbles, player ids, icons, slot status, player seats) and the seat
// questions behind them.
#include "common/servertable/servertablebase.h"

#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <algorithm>
#include <string>

namespace {
// Builds and sends the table's packets on its different nodes and answers the questions about
// seats that go with them. A sender prepares a node with SendInit, adds items and ends with
// SendKCBLPacket, so a failure on the way leaves the packet unsent. The Add methods write only
// their items into the player node's open packet and rely on SendPlayerNodeGroup to start and
// finish it. Seats are read through Seat, while think flags, pictures and sex lie in separate
// arrays under the same slot number.
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;
} // namespace

// Private messages on the player node: "PlNode" for `user`, one group of
// items. `op` names the operation in the lines.
template<typename Items> int32_t CServerTableBase::SendPrivate(char const* op, int32_t user, Items&& items)
{
    // In SendPlayerNodeGroup 0 stands for a message at the top level; here it is refused, so a
    // private message cannot go out without an addressee.
    if (user == 0)
        return log.Error("%s: 0 is not a valid playerId", op);
    CCommNode* node = m_pPlayerNode.get();
    if (!node || !node->SendInit())
        return log.Error("%s: playerNode SendInit failed", op);
    if (!SendEnterPrivatePlayerData(node, 0, user, tp::kPlNode))
        return log.Error("%s:playerNode SendEnterPrivatePlayerData failed for playerId: %d", op, user);
    // The callback logs its own failure, so only 0 is passed on; the half-built packet stays
    // unsent.
    if (!items(node->sendKCBL))
        return 0;
    if (!SendExitPrivatePlayerData(node))
        return log.Error("%s: playerNode SendExitPrivatePlayerData failed", op);
    if (!node->SendKCBLPacket(false))
        return log.Error("%s: playerNode SendKCBLPacket failed", op);
    return 1;
}

// Per-player status groups: private for `user`, at the top level for 0.
template<typename Items> int32_t CServerTableBase::SendPlayerNodeGroup(char const* op, int32_t user, Items&& items)
{
    // The callback gets no packet because the Add methods reach for m_pPlayerNode themselves. That
    // is the node prepared here, so they must run between SendInit and SendKCBLPacket. For user 0
    // both the entering and the leaving of the private chunk are skipped, which keeps the two
    // balanced.
    CCommNode* node = m_pPlayerNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::%s: playerNode SendInit failed", op);
    if (user != 0 && !SendEnterPrivatePlayerData(node, 0, user, tp::kPlNode))
        return log.Error(
            "CServerTableBase::%s: playerNode SendEnterPrivatePlayerData failed for playerId: %d", op, user);
    if (!items())
        return 0;
    if (user != 0 && !SendExitPrivatePlayerData(node))
        return log.Error("CServerTableBase::%s: playerNode SendExitPrivatePlayerData failed", op);
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::%s: playerNode SendKCBLPacket failed", op);
    return 1;
}

// ---- messages to players ----

int32_t CServerTableBase::SendGameTimer(int32_t user, int running, uint32_t minutes)
{
    // The client reads the running flag as a number (1 running, any other
    // value stopped); a "TRUE" would not read at all.
    int32_t const flag = running != 0 ? 1 : 0;
    return SendPrivate("SendGameTimer", user, [&](CKCBL& kcbl) {
        if (!kcbl.NewItem(tp::kGameTimer, KLONG, flag, KULONG, minutes, KEND))
            return log.Error("SendGameTimer: New item 'GameTimer' failed");
        return true;
    });
}

int32_t CServerTableBase::SendRealityCheck(int32_t user, uint32_t minutes, xmoney const& wagered, xmoney const& won)
{
    return SendPrivate("SendRealityCheck", user, [&](CKCBL& kcbl) {
        if (!kcbl.NewItem(tp::kRealityCheck, KULONG, minutes, KMONEY, &wagered, KMONEY, &won, KEND))
            return log.Error("SendRealityCheck: New item 'RealityCheck' failed");
        return true;
    });
}

int32_t CServerTableBase::SendSessionLimitExceeded(int32_t user, uint32_t minutes)
{
    return SendPrivate("SendSessionLimitExceeded", user, [&](CKCBL& kcbl) {
        if (!kcbl.NewItem(tp::kSessionLimitExceeded, KULONG, minutes, KEND))
            return log.Error("SendSessionLimitExceeded: New item 'SessionLimitExceeded' failed");
        return true;
    });
}

int32_t CServerTableBase::SendGameDisabled(int32_t user, uint32_t gameId)
{
    return SendPrivate("SendGameDisabled", user, [&](CKCBL& kcbl) {
        if (!kcbl.NewItem(tp::kGameDisabled, KULONG, gameId, KEND))
            return log.Error("SendGameDisabled: New item 'GameDisabled' failed");
        return true;
    });
}

int32_t CServerTableBase::SendBetLimitUpdate(int32_t user, xmoney const& remainingLoss, xmoney const& remainingWager,
    bool locked, char const* lockedUntil, char const* lockedBy, char const* reason)
{
    // SendPrivate makes the same check, but only after the balance would have been looked up for
    // nobody.
    if (user == 0)
        return log.Error("SendBetLimitUpdate: 0 is not a valid playerId");
    xmoney balance;
    int32_t found = 0;
    // The call can fail, or succeed without finding the user; both count as failure here, and no
    // message goes out without a real balance.
    if (!db_GetUserCash(static_cast<uint32_t>(user), balance, found) || !found) {
        if (m_pDB)
            DrainDbErrors(*m_pDB, "SendBetLimitUpdate: db call returned error: ", log);
        return log.Error("SendBetLimitUpdate: failed to get balance for user %d", user);
    }
    return SendPrivate("SendBetLimitUpdate", user, [&](CKCBL& kcbl) {
        if (!kcbl.NewItem(tp::kBetLimitUpdate, KEND))
            return log.Error("SendBetLimitUpdate: New item 'BetLimitUpdate' failed");
        if (!kcbl.NewItem(tp::kBalance, KMONEY, &balance, KEND)
            || !kcbl.NewItem(tp::kRemainingLossLimit, KMONEY, &remainingLoss, KEND)
            || !kcbl.NewItem(tp::kRemainingWagerLimit, KMONEY, &remainingWager, KEND))
            return log.Error("SendBetLimitUpdate: New item failed");
        // The lock item is added only for a locked player, so an unlocked one gets four items
        // instead of five. A null text becomes an empty one, which keeps the item at three
        // strings.
        if (locked
            && !kcbl.NewItem(tp::kLocked, KSTRING, lockedUntil ? lockedUntil : "", KSTRING, lockedBy ? lockedBy : "",
                KSTRING, reason ? reason : "", KEND))
            return log.Error("SendBetLimitUpdate: New item failed");
        return true;
    });
}

namespace {
int32_t SendOneItem(CCommNode* node, char const* op, char const* keyword, int32_t value)
{
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::%s: Send init failed", op);
    if (!node->sendKCBL.NewItem(keyword, KLONG, value, KEND))
        return log.Error("CServerTableBase::%s: New Item failed", op);
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::%s: Send KCBLPacket failed", op);
    return 1;
}
} // namespace

int32_t CServerTableBase::SendChangeClientState(int32_t state)
{
    return SendOneItem(m_pTableNode.get(), "SendChangeClientState", tp::kChangeClientState, state);
}

int32_t CServerTableBase::SendChangeGameState(int32_t state)
{
    return SendOneItem(m_pTableNode.get(), "SendChangeGameState", tp::kChangeGameState, state);
}

int32_t CServerTableBase::SendQuitAllPlayers()
{
    CCommNode* node = m_pTableNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendQuitAllPlayers: tableNode SendInit failed");
    if (!node->sendKCBL.NewItem(tp::kQuit, KEND))
        return log.Error("CServerTableBase::SendQuitAllPlayers: tableNode NewItem 'Quit' failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendQuitAllPlayers: tableNode SendKCBLPacket failed");
    return 1;
}

int32_t CServerTableBase::SendTableId(int32_t sendId)
{
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendTableId: slotAllocNode SendInit failed");
    // A sendId of 0 still sends a message, with 0 in place of the id. At table 37, SendTableId(1)
    // sends 37 and SendTableId(0) sends 0.
    int32_t const id = sendId != 0 ? GetTable().tableId() : 0;
    if (!node->sendKCBL.NewItem(tp::kTableId, KLONG, id, KEND))
        return log.Error("CServerTableBase::SendTableId: slotAllocNode NewItem 'TableId' failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendTableId: slotAllocNode SendKCBLPacket failed");
    return 1;
}

int32_t CServerTableBase::SendExitSignal(int32_t user)
{
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendExitSignal: slotAllocNode SendInit failed");
    if (!node->sendKCBL.NewItem(tp::kExit, KEND) || !node->sendKCBL.NewItem(tp::kId, KLONG, user, KEND))
        return log.Error("CServerTableBase::SendExitSignal: slotAllocNode NewItem failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendExitSignal: slotAllocNode SendKCBLPacket failed");
    // Called with 1, GetUser leaves the record to this method, which deletes it on return, after
    // the slot status has gone out; the nickname and icon requests pass 0 and only borrow it. The
    // result is that of the status message, so it can be 0 although the exit signal was sent.
    std::unique_ptr<c2dbUser> gone(GetUser(user, 1));
    return SendSlotStatusData();
}

// Slot -1 sends the money of all seats, a slot number that of one; user 0 sends it at the top
// level instead of privately.
int32_t CServerTableBase::SendMoneyData(int32_t slot, int32_t user)
{
    return SendPlayerNodeGroup("SendMoneyData", user, [&] {
        return AddPlayerMoneyData(slot) ? true
                                        : log.Error("CServerTableBase::SendMoneyData: AddPlayerMoneyData failed");
    });
}

// ---- seats ----

int32_t CServerTableBase::HavePlayers()
{
    // A reserved seat that carries a user counts as well, unlike in IsPlayerSeated.
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user != 0)
            return 1;
    }
    return 0;
}

int32_t CServerTableBase::IsPlayerSeated(int32_t user)
{
    // A seat still reserved does not count. The user must not be 0, since an empty seat also holds
    // 0 and would match.
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == user && seat->m_reservedFor == 0)
            return 1;
    }
    return 0;
}

bool CServerTableBase::HoldsSeat(int32_t user) const
{
    // Reserved seats count here, in contrast to IsPlayerSeated. PollRequestQueue rules out owner 0
    // beforehand, as 0 would match an empty seat.
    for (int32_t slot = 0; slot < m_slotArrays; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == user)
            return true;
    }
    return false;
}

int32_t CServerTableBase::SetThinking(int32_t slot)
{
    if (slot >= 0 && slot < m_slotArrays)
        m_pThinkFlags[slot] = 1;
    return 1;
}

int32_t CServerTableBase::ClearThinking(int32_t slot)
{
    if (slot >= 0 && slot < m_slotArrays)
        m_pThinkFlags[slot] = 0;
    return 1;
}

int32_t CServerTableBase::HasPlayerBet(int32_t slot)
{
    CPlayerConnection const* seat = Seat(slot);
    return seat ? seat->m_betFlag : 0;
}

void CServerTableBase::SetBetFlag(int32_t slot, int32_t flag)
{
    CPlayerConnection* seat = Seat(slot);
    if (!seat)
        return;
    seat->m_betFlag = flag;
    // A player thinks as long as he has not bet: flag 0 turns his bubble on, other values turn it
    // off. The slot is checked because the flags lie in an array of their own, outside the seat.
    if (slot < m_slotArrays)
        m_pThinkFlags[slot] = flag == 0 ? 1 : 0;
    SendThinkBubbles(0);
}

int32_t CServerTableBase::HasAllPlayersBet()
{
    int32_t const slots = SlotCount();
    // Tells a table where everyone has bet from one where nobody plays. With one empty seat, one
    // reserved and one playing with flag 1 the result is 1; with the first two alone it is 0,
    // though no bet is missing.
    bool counted = false;
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (!seat || seat->m_user == 0 || seat->m_reservedFor != 0 || !seat->m_playing)
            continue;
        counted = true;
        if (!HasPlayerBet(slot))
            return 0;
    }
    return counted ? 1 : 0;
}

int CServerTableBase::HasAllPlayersFinalFlag() { return HasAllPlayersBet(); }

int32_t CServerTableBase::HasPlayerBetInAllSlots(int32_t slot)
{
    CPlayerConnection const* seat = Seat(slot);
    if (!seat)
        return 0;
    // Looks at the user behind the slot and needs a bet on each of his seats. If user 12 holds
    // slots 0 and 3 with flags 1 and 0, the result is 0 for either slot. Reserved and idle seats
    // count too, which HasAllPlayersBet leaves out.
    int32_t const user = seat->m_user;
    int32_t const slots = SlotCount();
    for (int32_t other = 0; other < slots; ++other) {
        CPlayerConnection const* candidate = Seat(other);
        if (candidate && candidate->m_user == user && !HasPlayerBet(other))
            return 0;
    }
    return 1;
}

void CServerTableBase::DeallocateOtherPlayers(int32_t user)
{
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection* seat = Seat(slot);
        // Empty seats differ from the user as well and are cleared along with the others.
        if (!seat || seat->m_user == user)
            continue;
        seat->DeallocateConnection();
        // The arrays are not part of the seat, so they are reset by hand; otherwise the next
        // player here could start with the old picture, sex and bubble.
        m_pThinkFlags[slot] = m_pPicIndexes[slot] = m_pSlotSex[slot] = 0;
    }
}

int32_t CServerTableBase::AddThinkBubbleData()
{
    // The entries carry no slot number and can be told apart only by position, so each slot must
    // add one.
    CKCBL& kcbl = m_pPlayerNode->sendKCBL;
    if (!kcbl.NewItem(tp::kThinkList, KEND))
        return log.Error("CServerTableBase::AddThinkBubbleData: New item 'T' failed");
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        // A slot with status 0 shows 0 even if its flag is still set, because SetThinking does not
        // look at the seat.
        int32_t const flag = seat && seat->SlotStatus() != 0 ? m_pThinkFlags[slot] : 0;
        if (!kcbl.NewItem(tp::kListItem, KLONG, flag, KEND))
            return log.Error("CServerTableBase::AddThinkBubbleData: New item 'D' failed");
    }
    return 1;
}

int32_t CServerTableBase::AddPlayerIdData()
{
    CKCBL& kcbl = m_pPlayerNode->sendKCBL;
    if (!kcbl.NewItem(tp::kPlayerIdList, KEND))
        return log.Error("CServerTableBase::AddPlayerIdData: New item 'PI' failed");
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        // A reserved seat is listed as 0, the same as an empty one, until the reservation is
        // lifted.
        int32_t const id = !seat || seat->m_reservedFor != 0 ? 0 : seat->m_user;
        if (!kcbl.NewItem(tp::kListItem, KLONG, id, KEND))
            return log.Error("CServerTableBase::AddPlayerIdData: New item 'D' failed");
    }
    return 1;
}

int32_t CServerTableBase::AddIconData(int32_t slot)
{
    CPlayerConnection const* seat = Seat(slot);
    if (!seat || slot >= m_slotArrays)
        return log.Error("CServerTableBase::AddIconData: Slot is invalid: %d", slot);
    CKCBL& kcbl = m_pPlayerNode->sendKCBL;
    if (!kcbl.NewItem(tp::kIcon, KEND))
        return log.Error("CServerTableBase::AddIconData: New item 'IC' failed");
    // The bit of value 4 marks a secondary seat on top of the sex value: 1 becomes 5 there and
    // stays 1 on a main seat.
    int32_t const flags = seat->m_secondarySeat ? (m_pSlotSex[slot] | 4) : m_pSlotSex[slot];
    std::string const name = seat->UserName();
    if (!kcbl.NewItem(
            tp::kListItem, KLONG, slot, KLONG, m_pPicIndexes[slot], KLONG, flags, KSTRING, name.c_str(), KEND))
        return log.Error("CServerTableBase::AddIconData: New item 'D' failed");
    return 1;
}

int32_t CServerTableBase::SendThinkBubbles(int32_t user)
{
    // Solo mode publishes no bubbles; leaving before SendInit also keeps the player node
    // untouched.
    if (m_soloMode)
        return 1;
    return SendPlayerNodeGroup("SendThinkBubbles", user, [&] {
        return AddThinkBubbleData() ? true : log.Error("CServerTableBase::SendThinkBubbles: AddThinkBubbleData failed");
    });
}

int32_t CServerTableBase::SendPlayerIds(int32_t user)
{
    // In solo mode StartServerMillionSpin takes the place of the ids, so a call meant only to
    // refresh them has this effect too.
    if (m_soloMode) {
        StartServerMillionSpin(user);
        return 1;
    }
    return SendPlayerNodeGroup("SendPlayerIds", user, [&] {
        return AddPlayerIdData() ? true : log.Error("CServerTableBase::SendPlayerIds: AddPlayerIdData failed");
    });
}

int32_t CServerTableBase::SendIconData(int32_t slot, int32_t user)
{
    return SendPlayerNodeGroup("SendIconData", user,
        [&] { return AddIconData(slot) ? true : log.Error("CServerTableBase::SendIconData: AddIconData failed"); });
}

int32_t CServerTableBase::SendSlotStatusData()
{
    CCommNode* node = m_pSlotStatusNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendSlotStatusData: slotStatusNode SendInit failed");
    if (!node->sendKCBL.NewItem(tp::kSlotAllocStatus, KEND))
        return log.Error("CServerTableBase::SendSlotStatusData: NewItem 'SlotAllocStatus' failed");
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        // A missing seat is sent as status 0, which keeps the entry's position equal to its slot.
        if (!node->sendKCBL.NewItem(tp::kSlotStatus, KLONG, seat ? seat->SlotStatus() : 0, KEND))
            return log.Error("CServerTableBase::SendSlotStatusData: NewItem 'SlotStatus' failed");
    }
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendSlotStatusData: slotStatusNode SendKCBLPacket failed");
    return 1;
}

int32_t CServerTableBase::SendPlayerSeats()
{
    // HandleReconnectRequest creates this node and drops it when it returns, so the call belongs
    // inside that method's run; with no node it fails.
    CCommNode* node = m_pReconnectNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendPlayerSeats: reconnectNode SendInit failed");
    if (!node->sendKCBL.NewItem(tp::kPlayerSeats, KEND))
        return log.Error("CServerTableBase::SendPlayerSeats: reconnectNode NewItem 'PlayerSeats' failed");
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        // Skipped without a placeholder, unlike in SendSlotStatusData: if slot 1 had no seat, slot
        // 2 would be the second entry.
        if (!seat)
            continue;
        if (!node->sendKCBL.NewItem(tp::kSeat, KLONG, seat->m_playing, KLONG, seat->m_betFlag, KLONG,
                seat->m_secondarySeat, KLONG, seat->m_user, KEND))
            return log.Error("CServerTableBase::SendPlayerSeats: reconnectNode NewItem 'S' failed");
    }
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendPlayerSeats: reconnectNode SendKCBLPacket failed");
    return 1;
}
