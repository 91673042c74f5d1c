// Seat requests on the server: who sits where, reservations, releases, and
// users treated as gone.
#include "common/servertable/servertablebase.h"

#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

#include <new>

namespace {
// Handles the requests to take, reserve and leave seats, and the cleanup when a user is lost.
// ReadWantAlloc receives one packet and passes what it holds to SendAllocateSlot, SendReserveSlot
// or SendDeallocateSlot, which change the seat, record it in the database, answer through the slot
// allocation node and then send the seat status. Lost users come in through CrashUser, which in
// m_mode 1 goes on to DoReconnect: it saves an active round, finishes the session and then
// releases the seats. Seats, table owner and game sessions are shared state, and several steps
// depend on whether the user still holds another seat.
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

// Reads "Slot" inside the entered private chunk `name`; -2 when the chunk is
// absent, and `ok` false when its slot does not read.
struct SeatRequest {
    // False when the chunk is absent; the other fields then keep their defaults, so `slot` reads 0
    // and must not be taken for a seat.
    bool present { false };
    // Has a meaning only when `present` is true. The user is known even if this is false, which is
    // what lets a refusal be addressed to him.
    bool ok { false };
    int32_t user { 0 };
    int32_t slot { 0 };
};

// Enters the named private chunk and reads its slot. When the result is `present`, the node is
// still inside the chunk and the caller has to leave it with RecvExitPlayerData before looking for
// the next one.
SeatRequest ReadSeatRequest(CCommNode* node, char const* name)
{
    SeatRequest request;
    int32_t number = -1;
    int32_t user = 0;
    if (!CTableBase::RecvEnterPrivatePlayerData(node, number, user, name) || number == -1)
        return request;
    request.present = true;
    request.user = user;
    request.ok = node->recvKCBL.GetItem(tp::kSlot, KLONG, &request.slot, KEND) != 0;
    return request;
}

// A seat request whose slot does not read comes from one user's process: he
// alone gets the refusal (answer 0, no slot), and the table goes on.
bool SendSeatRefusal(CCommNode* node, char const* answerItem, int32_t user, uint32_t const* tableType)
{
    // The same value that ReadWantAlloc uses when a request leads to no seat; being negative, it
    // cannot be mistaken for an index.
    constexpr int32_t kNoSlot = -2;
    if (!node->SendInit())
        return false;
    CKCBL& kcbl = node->sendKCBL;
    // The table type is added only when a pointer is given: the allocation answer carries it, the
    // reservation answer does not. That keeps each refusal in the same layout as the regular
    // answer to the same request.
    if (!kcbl.NewItem(answerItem, KEND) || !kcbl.NewItem(tp::kSlot, KLONG, kNoSlot, KEND)
        || !kcbl.NewItem(tp::kId, KLONG, user, KEND) || !kcbl.NewItem(tp::kAnswer, KLONG, 0, KEND)
        || (tableType && !kcbl.NewItem(tp::kTableType, KULONG, *tableType, KEND)))
        return false;
    return node->SendKCBLPacket(false) != 0;
}
} // namespace

// Takes one packet and looks in it for an answer to a request, an allocation, a reservation and a
// release, in that order; one packet may hold several. A malformed or unsuitable request is logged
// or passed over and still ends in 1, while a failed receive or send ends the call early.
int32_t CServerTableBase::ReadWantAlloc(CCommNode* node)
{
    if (!node->RecvKCBLPacket())
        return log.Error("CServerTableBase::CheckWantAlloc: slotAllocNode RecvKCBLPacket failed");
    CKCBL& kcbl = node->recvKCBL;
    // Frees the received packet on each return path below. It is set up only after the receive
    // succeeded, so a failed receive does not reach it.
    struct Free {
        CCommNode* node;
        ~Free() { node->RecvKCBLFree(); }
    } freeAtEnd { node };

    int32_t requestUser = 0;
    int32_t answer = 0;
    kcbl.MainChunk();
    kcbl.FirstItem();
    if (kcbl.GetItem(tp::kRequestAnswer, KLONG, &requestUser, KLONG, &answer, KEND))
        SendRequestAnswer(requestUser, answer);

    int32_t const slots = GetSlotCount();
    uint32_t const tableType = static_cast<uint32_t>(m_tableMode);
    SeatRequest request = ReadSeatRequest(node, tp::kAllocateSlot);
    if (request.present && !request.ok) {
        log.Error("CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on ALLOCATESLOT");
        // The chunk is left before the refusal goes out, so the search for a reservation further
        // down starts from outside it.
        RecvExitPlayerData(node);
        if (!SendSeatRefusal(node, tp::kAllocateSlotAnswer, request.user, &tableType))
            return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode SendKCBLPacket failed");
    } else if (request.present) {
        int32_t slot = request.slot;
        // A request for any seat gets the lowest one with status 0: with statuses 1, 0, 0 that is
        // slot 1. If none is free, slot stays -2 and SendAllocateSlot is not called.
        if (slot == tp::kAnySlot) {
            slot = -2;
            for (int32_t candidate = 0; candidate < slots; ++candidate) {
                CPlayerConnection const* seat = Seat(candidate);
                if (seat && seat->SlotStatus() == 0) {
                    slot = candidate;
                    break;
                }
            }
        } else if (slot < 0 || slot >= slots) {
            // The index comes from the user's process, so it is checked here before
            // SendAllocateSlot uses it to index the seat arrays.
            log.Error(
                "CServerTableBase::CheckWantAlloc: SendAllocateSlot skipped for player (slotnumber is out bound): %d",
                request.user);
            slot = -2;
        }
        if (slot >= 0 && !SendAllocateSlot(slot, request.user))
            return log.Error("CServerTableBase::CheckWantAlloc: SendAllocateSlot failed for player: %d slot: %d",
                request.user, slot);
        if (slots == 1)
            SendTournamentInfo();
        RecvExitPlayerData(node);
    }

    request = ReadSeatRequest(node, tp::kReserveSlot);
    if (request.present && !request.ok) {
        log.Error("CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on RESERVESLOT");
        RecvExitPlayerData(node);
        if (!SendSeatRefusal(node, tp::kReserveSlotAnswer, request.user, nullptr))
            return log.Error("CServerTableBase::SendReserveSlot: slotAllocNode SendKCBLPacket failed");
    } else if (request.present) {
        // The range test stands before the call, so SendReserveSlot runs only with an index below
        // `slots`. Asking for any seat is not offered for reservations.
        if (request.slot >= 0 && request.slot < slots && !SendReserveSlot(request.slot, request.user))
            return log.Error("CServerTableBase::CheckWantAlloc: SendAllocateSlot failed for player: %d slot: %d",
                request.user, request.slot);
        RecvExitPlayerData(node);
    }

    request = ReadSeatRequest(node, tp::kDeAllocateSlot);
    if (request.present) {
        // Returning with the chunk still entered is possible because nothing more is read from
        // this packet, and the guard above frees it.
        if (!request.ok) {
            log.Error("CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on DEALLOCATESLOT");
            return 1;
        }
        int32_t const user = request.user;
        // A named seat is released only if the requesting user sits in it, so one user cannot
        // clear another's seat by sending its number.
        if (request.slot >= 0 && request.slot < slots) {
            CPlayerConnection const* seat = Seat(request.slot);
            if (seat && seat->m_user == user)
                m_playerHistoryLogger.SetPlayerMayRejoin(user, false);
            if (seat && seat->m_user == user && !SendDeallocateSlot(request.slot, user, tp::DEALLOC_REASON_LEFT))
                return log.Error("CServerTableBase::CheckWantAlloc: SendDeallocateSlot failed for player: %d slot: %d",
                    user, request.slot);
        } else if (request.slot == tp::kLeaveTable) {
            // Asked once and kept, because CrashUser below can release the seats this answer
            // depends on, and the value is needed again after the loop.
            int32_t const notPlaying = IsPlayerNotPlaying(user);
            if (notPlaying) {
                log.Info("CServerTableBase::CheckWantAlloc - Player isn't playing for User=%d Table=%d", user,
                    static_cast<int>(GetTable().tableId()));
                CrashUser(static_cast<uint32_t>(user));
            }
            // A user can hold several seats, so the loop does not stop at the first match. After a
            // CrashUser that already released them, it finds nothing left to do.
            for (int32_t slot = 0; slot < slots; ++slot) {
                CPlayerConnection const* seat = Seat(slot);
                if (!seat || seat->m_user != user || seat->SlotStatus() != 1)
                    continue;
                m_playerHistoryLogger.SetPlayerMayRejoin(user, false);
                if (!SendDeallocateSlot(slot, user, tp::DEALLOC_REASON_LEFT))
                    return log.Error(
                        "CServerTableBase::CheckWantAlloc: SendDeallocateSlot failed for player: %d slot: %d", user,
                        slot);
            }
            // Left out for a user who was not playing, since he went through CrashUser, which in
            // m_mode 1 reaches DoReconnect and sends the exit signal there.
            if (!notPlaying && !SendExitSignal(user))
                return log.Error("CServerTableBase::CheckWantAlloc: SendExitSignal failed");
        }
        RecvExitPlayerData(node);
    }
    return 1;
}

// Tries to seat the user, then answers him in either case. AllocateSlot gives 0 for a refusal; 2
// means a reservation also has to be cleared and is turned into 1 before the answer goes out. A
// database failure after the seat was given takes it back and changes the answer to 0.
int32_t CServerTableBase::SendAllocateSlot(int32_t slot, int32_t user)
{
    int32_t answer = AllocateSlot(slot, user);
    bool databaseFailed = false;
    if (answer != 0) {
        c2dbUser* record = GetUser(user, 0);
        if (!record) {
            // The new record belongs to `fresh` until it has been filled from the database, so a
            // failed lookup frees it and leaves no half-filled user in m_users.
            std::unique_ptr<c2dbUser> fresh(new (std::nothrow) c2dbUser());
            if (!fresh)
                return log.Error("CServerTableBase::SendAllocateSlot: no memory for c2dbuser");
            int32_t found = 0;
            if (!m_pDB || !m_pDB->GetUserInfo(static_cast<uint32_t>(user), fresh.get(), found, nullptr) || !found) {
                if (m_pDB)
                    DrainDbErrors(*m_pDB, "CServerTableBase::SendAllocateSlot: db call returned error:", log);
                databaseFailed = true;
            } else {
                // The plain pointer is taken before the move. It stays valid afterwards, because
                // moving a unique_ptr or growing m_users does not move the user object itself.
                record = fresh.get();
                m_users.push_back(std::move(fresh));
            }
        }
        // Done only once the user's record is at hand, so a failed lookup leaves his stored
        // reservation in place.
        if (record && answer == 2) {
            RemoveReservedStatus(user);
            answer = 1;
        }
        if (record) {
            Seat(slot)->SetUserName(record->m_nickName);
            m_pPicIndexes[slot] = record->m_picture;
            m_pSlotSex[slot] = record->m_sex;
            // An owner who no longer holds a seat is replaced by the user just seated. A table
            // whose m_tableOwner is 0 has no owner to replace and stays that way.
            if (m_tableOwner != 0 && !HoldsSeat(m_tableOwner)) {
                SetTableOwner(user);
            } else if (m_tableOwner != 0 && m_mode == 1 && m_pDB) {
                c2dbTable stored;
                int32_t found = 0;
                int32_t done = 0;
                uint32_t const tableId = static_cast<uint32_t>(GetTable().tableId());
                // The row is read first and written back with one field changed, so its other
                // fields keep their stored values.
                if (!m_pDB->GetTableInfo(tableId, &stored, found) || !found) {
                    databaseFailed = true;
                } else {
                    stored.m_unused2 = 1;
                    if (!m_pDB->UpdateTableInfo(tableId, &stored, done) || !done)
                        databaseFailed = true;
                }
                if (databaseFailed)
                    DrainDbErrors(*m_pDB, "CServerTableBase::SendAllocateSlot: db call returned error:", log);
            }
            // The seat is recorded only if the steps before it succeeded; otherwise the database
            // would name a user whose seat is about to be taken back.
            if (!databaseFailed && m_pDB
                && !m_pDB->SetTableUser(static_cast<uint32_t>(GetTable().tableId()), static_cast<uint32_t>(slot),
                    static_cast<uint32_t>(user))) {
                DrainDbErrors(*m_pDB, "CServerTableBase::SendAllocateSlot: db call returned error:", log);
                databaseFailed = true;
            }
        }
        if (databaseFailed) {
            // The client waits for an answer: it gets a refusal and the seats as they are.
            DeallocateSlot(slot);
            // A session is created only if the user has none, so a second seat shares the one from
            // the first. If creation fails, the players are told to quit and no seat answer is
            // sent.
            answer = 0;
        } else if (!GetGameSession(static_cast<uint32_t>(user)) && !CreateGameSession(static_cast<uint32_t>(user))) {
            log.Error("SendAllocateSlot: failed to create game session");
            SendQuitAllPlayers();
            return 1;
        }
    }

    // Reached for refusals as well as for granted seats; `answer` tells the client which of the
    // two it is.
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode SendInit failed");
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kAllocateSlotAnswer, KEND) || !kcbl.NewItem(tp::kSlot, KLONG, slot, KEND))
        return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode NewItem 'Slot' failed");
    if (!kcbl.NewItem(tp::kId, KLONG, user, KEND))
        return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode NewItem 'Id' failed");
    if (!kcbl.NewItem(tp::kAnswer, KLONG, answer, KEND))
        return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode NewItem 'Answer' failed");
    if (!kcbl.NewItem(tp::kTableType, KULONG, static_cast<uint32_t>(m_tableMode), KEND))
        return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode NewItem 'TableType' failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendAllocateSlot: slotAllocNode SendKCBLPacket failed");

    // The seat has been given back by now, so the data for a new seat is skipped and just the seat
    // status follows the refusal.
    if (databaseFailed)
        return SendSlotStatusData();
    if (answer == 1) {
        SlotChanged(slot);
        SetThinking(slot);
    } else if (answer == 0 && m_tournamentId != 0 && (!IsTournamentRunning() || IsTournamentCancelled())) {
        // Tells the refused player why; a seat someone else holds stays his.
        CPlayerConnection const* seat = Seat(slot);
        if (seat && (seat->m_user == 0 || seat->m_user == user)) {
            // Cancellation is tested first, so a tournament that is both cancelled and no longer
            // running is reported as cancelled.
            int32_t const reason = IsTournamentCancelled() ? tp::DEALLOC_REASON_TOURNAMENT_CANCELLED
                                                           : tp::DEALLOC_REASON_TOURNAMENT_ENDED;
            if (!SendDeallocateSlot(slot, user, reason))
                return 0;
        }
    }
    // From here on granted and refused requests take the same path, so a refused client is also
    // brought up to date.
    if (!SendMoneyData(slot, 0))
        return log.Error("CServerTableBase::SendAllocateSlot: SendMoneyData failed");
    if (!SendThinkBubbles(0))
        return log.Error("CServerTableBase::SendAllocateSlot: SendThinkBubbles failed");
    if (!SendIconData(slot, 0))
        return log.Error("CServerTableBase::SendAllocateSlot: SendIconData failed");
    if (!SendSlotStatusData())
        return log.Error("CServerTableBase::SendAllocateSlot: SendSlotStatusData failed");
    return AddCustomDataCallback(slot);
}

// Reserves one seat and reports the outcome; a missing seat counts as a refusal with answer 0. The
// answer is fixed before the database is touched, so a failed database write is logged but does
// not withdraw the reservation.
int32_t CServerTableBase::SendReserveSlot(int32_t slot, int32_t user)
{
    CPlayerConnection* seat = Seat(slot);
    int32_t const answer = seat ? seat->ReserveConnection(user, 0) : 0;
    if (answer) {
        ReserveCallback(slot);
        uint32_t tableId = static_cast<uint32_t>(GetTable().tableId());
        int32_t done = 0;
        if (m_pDB && (!m_pDB->SetReservedTableId(static_cast<uint32_t>(user), tableId, done) || !done))
            DrainDbErrors(*m_pDB, "CServerTableBase::SendReserveSlot: db call returned error:", log);
    }
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendReserveSlot: slotAllocNode SendInit failed");
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kReserveSlotAnswer, KEND) || !kcbl.NewItem(tp::kSlot, KLONG, slot, KEND)
        || !kcbl.NewItem(tp::kId, KLONG, user, KEND) || !kcbl.NewItem(tp::kAnswer, KLONG, answer, KEND))
        return log.Error("CServerTableBase::SendReserveSlot: slotAllocNode NewItem failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendReserveSlot: slotAllocNode SendKCBLPacket failed");
    if (!SendMoneyData(slot, 0))
        return log.Error("CServerTableBase::SendReserveSlot: SendMoneyData failed");
    if (!SendThinkBubbles(0))
        return log.Error("CServerTableBase::SendReserveSlot: SendThinkBubbles failed");
    if (!SendIconData(slot, 0))
        return log.Error("CServerTableBase::SendReserveSlot: SendIconData failed");
    return SendSlotStatusData();
}

// Clears the reservation by storing table id 0 for the user, in the field where SendReserveSlot
// puts the id of this table.
void CServerTableBase::RemoveReservedStatus(int32_t user)
{
    if (!m_pDB)
        return;
    uint32_t none = 0;
    int32_t done = 0;
    if (!m_pDB->SetReservedTableId(static_cast<uint32_t>(user), none, done) || !done)
        DrainDbErrors(*m_pDB, "CServerTableBase::RemoveReservedStatus: db call returned error:", log);
}

// Frees one seat, then settles what hung on it: the table owner, the stored seat and the session.
// The seat must go first, because HoldsSeat is asked afterwards whether the user has another. If
// he sits in slots 0 and 3, releasing 0 leaves his ownership and session alone, and releasing 3
// ends them.
int32_t CServerTableBase::SendDeallocateSlot(int32_t slot, int32_t user, int32_t reason)
{
    DeallocateSlot(slot);
    SlotChanged(slot);
    if (user != 0 && user == m_tableOwner && !HoldsSeat(user)) {
        int32_t const slots = SlotCount();
        // Ownership passes to the occupied seat with the lowest index. At an empty table the loop
        // finds nobody and m_tableOwner keeps its old value.
        for (int32_t other = 0; other < slots; ++other) {
            CPlayerConnection const* seat = Seat(other);
            if (seat && seat->m_user != 0) {
                SetTableOwner(seat->m_user);
                break;
            }
        }
    }
    if (m_pDB && !m_pDB->SetTableUser(static_cast<uint32_t>(GetTable().tableId()), static_cast<uint32_t>(slot), 0))
        DrainDbErrors(*m_pDB, "CServerTableBase::SendDeallocateSlot: db call returned error:", log);
    if (user != 0 && !HoldsSeat(user)) {
        // A missing session is normal during DoReconnect, which takes it out of the map before it
        // releases the seats; that is why this only warns.
        if (GetGameSession(static_cast<uint32_t>(user)))
            FinishSession(static_cast<uint32_t>(user), false, "SendDeallocateSlot");
        else
            log.Warning(
                "SendDeallocateSlot: found no game session for cust %u (might have been finished by DoReconnect "
                "already()",
                static_cast<unsigned>(user));
    }
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendDeallocateSlot: slotAllocNode SendInit failed");
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kDeallocateSlot, KEND) || !kcbl.NewItem(tp::kSlot, KLONG, slot, KEND)
        || !kcbl.NewItem(tp::kId, KLONG, user, KEND) || !kcbl.NewItem(tp::kReason, KLONG, reason, KEND))
        return log.Error("CServerTableBase::SendDeallocateSlot: slotAllocNode NewItem failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendDeallocateSlot: slotAllocNode SendKCBLPacket failed");
    return SendSlotStatusData();
}

// Admits a user to the game. In a tournament he must first pass the state and rounds checks; a 0
// from those, or from CreateGamePlayer, means no player was made.
int32_t CServerTableBase::CreatePlayer(int32_t slot, int32_t user)
{
    if (IsPlayingTournament()) {
        if (!IsTournamentRunning() || IsTournamentCancelled()) {
            log.Info("No, tournament has ended or is cancelled. Table=%d", static_cast<int>(GetTable().tableId()));
            SetTournamentPlayerOut(user);
            return 0;
        }
        log.Info("Check if player has rounds left to play tournament %d", static_cast<int>(m_tournamentId));
        uint32_t const key = static_cast<uint32_t>(user);
        // The user's cached money and round counts are dropped before CheckRoundsLeft, so no
        // values from an earlier seat at this table remain when it runs.
        m_tournamentMoney.erase(key);
        m_roundsLeft.erase(key);
        m_roundsPlayed.erase(key);
        if (!CheckRoundsLeft(user))
            return 0;
    }
    AddUserToClientPresentationList(user);
    if (!CreateGamePlayer(slot, user))
        return 0;
    // The entry is logged only if the user is not being logged yet, which avoids a second entry
    // for someone who takes another seat.
    if (!m_playerHistoryLogger.IsLoggingPlayer(user) && !m_playerHistoryLogger.LogEnterGame(user, slot))
        return log.Error("CPlayerHistoryLogger::CServerTableBase::CreatePlayer LogEnterGame failed");
    return 1;
}

// Undoes CreatePlayer for one slot. The exit is logged before DeleteGamePlayer, while the seat
// still names its user, and a secondary seat logs none, so one user does not leave the game twice.
void CServerTableBase::DeletePlayer(int32_t slot)
{
    RemoveUserFromClientPresentationList(slot);
    CPlayerConnection const* seat = Seat(slot);
    if (seat && seat->m_user != 0 && !seat->m_secondarySeat && m_playerHistoryLogger.IsLogging())
        m_playerHistoryLogger.LogExitGame(seat->m_user, slot);
    DeleteGamePlayer(slot);
}

// Changes the owner in memory first and clears the flood list. The database follows only in m_mode
// 1, and a failure there is logged without undoing the change.
void CServerTableBase::SetTableOwner(int32_t user)
{
    m_tableOwner = user;
    ClearFloodList();
    if (m_mode == 1 && m_pDB) {
        int32_t done = 0;
        if (!m_pDB->SetTableOwner(static_cast<uint32_t>(GetTable().tableId()), static_cast<uint32_t>(user), done)
            || !done)
            DrainDbErrors(*m_pDB, "CServerTableBase::SetTableOwner: db call returned error:", log);
    }
}

// Marks the user as having no client and logs the crash once, for the first seat found. In m_mode
// 1 he is also disconnected and handed to DoReconnect; in other modes his seats are left as they
// are and the result is 1.
int32_t CServerTableBase::CrashUser(uint32_t user)
{
    log.Info(
        "Crashing User: %u in table=%u\n", static_cast<unsigned>(user), static_cast<unsigned>(GetTable().tableId()));
    ChangeClientPresentationState(static_cast<int32_t>(user), CPSTATE_NOCLIENT);
    if (m_playerHistoryLogger.IsLogging()) {
        int32_t const slots = SlotCount();
        for (int32_t slot = 0; slot < slots; ++slot) {
            if (Seat(slot) && Seat(slot)->m_user == static_cast<int32_t>(user)) {
                m_playerHistoryLogger.LogUserCrashed(static_cast<int32_t>(user), slot);
                break;
            }
        }
    }
    if (m_mode == 1) {
        // Takes ownership of the user's record. The object lives to the end of this block, so the
        // record is deleted only after DisconnectUser and DoReconnect have run.
        std::unique_ptr<c2dbUser> gone(GetUser(static_cast<int32_t>(user), 1));
        DisconnectUser(user);
        return DoReconnect(user);
    }
    return 1;
}

// Crashes the users in occupied seats that are not reserved, and returns 0 if there are no seats
// at all. The results of the single crashes are not collected.
int32_t CServerTableBase::CrashAllUsers()
{
    log.Info("CServerTableBase::CrashAllUsers in table=%u\n", static_cast<unsigned>(GetTable().tableId()));
    if (!m_pPlayerConnections)
        return 0;
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        // The seat is read anew in each round of the loop, because CrashUser may have released
        // seats further along when their user was crashed.
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user != 0 && seat->m_reservedFor == 0)
            CrashUser(static_cast<uint32_t>(seat->m_user));
    }
    return 1;
}

// Removes a lost user from the table. The order matters: the round is saved while seats and
// session still exist, then the session is finished, then the seats are released, and the exit
// signal comes last. A user without a seat gets just the exit signal.
int32_t CServerTableBase::DoReconnect(uint32_t user)
{
    if (!IsPlayerSeated(static_cast<int32_t>(user))) {
        if (static_cast<int32_t>(user) == m_reserveId)
            log.Info("Table going down since creator are gone...\n");
        SendExitSignal(static_cast<int32_t>(user));
        return 1;
    }
    auto found = m_gameSessions.find(user);
    std::unique_ptr<GameSessionBase> session;
    if (found != m_gameSessions.end()) {
        // The session leaves the map before the seats are released, so SendDeallocateSlot does not
        // find it and cannot finish it a second time.
        session = std::move(found->second);
        m_gameSessions.erase(found);
    } else {
        log.Info("DoReconnect: found no game session for cust %u", static_cast<unsigned>(user));
    }
    bool keep = false;
    // Saved only if reconnect saving is on and the user is in an active round; otherwise `keep`
    // stays false and the session is finished without being kept.
    if (GetSaveReconnect() && IsActiveGameRound(user)) {
        log.Info("Reconnect store initiated!\n");
        // InitVarStore must come before StoreServer, which appends to the store, and SaveVarStore
        // after it, since it writes out the filled buffer and frees it.
        if (InitVarStore()) {
            StoreServer();
            log.Info("Server stored!\n");
            SaveVarStore(user);
            log.Info("Server variables stored in db!\n");
            SaveReconnectLog(user);
            log.Info("Server reconnect log stored in db!\n");
            SavePendingCashAndTableId(user);
            log.Info("Reconnect store completed!\n");
            // Has to come before Finish below, after which the session object is destroyed.
            if (session)
                session->StoreReconnect();
        }
        keep = true;
    }
    if (session) {
        log.Info("DoReconnect: finishing game session for cust %u", static_cast<unsigned>(user));
        if (!session->Finish(keep))
            log.Error("DoReconnect: game session could not be finished for cust %u", static_cast<unsigned>(user));
        session.reset();
    }
    // Set just for the releases in this loop and cleared right after it, so that code run by them
    // can tell a crash from a player leaving by himself.
    m_crashDeallocation = 1;
    int32_t const slots = SlotCount();
    // Goes through the whole table, as the user may hold more than one seat; the session was
    // already finished above, whichever seat goes last.
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == static_cast<int32_t>(user)) {
            SendDeallocateSlot(slot, static_cast<int32_t>(user), tp::DEALLOC_REASON_CONNECTION_LOST);
            log.Info("Deallocate user %d on crash at slot: %d\n", static_cast<int>(user), slot);
        }
    }
    m_crashDeallocation = 0;
    SendExitSignal(static_cast<int32_t>(user));
    log.Info("Remove Crashed User Completed!\n");
    return 1;
}
