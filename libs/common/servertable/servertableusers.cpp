// The users the server table serves, their money through the database and
// their game sessions, and the clients' time-difference requests.
#include "common/servertable/servertablebase.h"

#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffserver.h"

#include <algorithm>
#include <new>

namespace {
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;
} // namespace

// The scan skips null entries and returns the first index whose id matches, or -1. Ids are
// compared as signed 32-bit values. The index is good just until m_users next changes, so callers
// use it at once.
int32_t CServerTableBase::FindUser(int32_t user) const
{
    for (size_t i = 0; i < m_users.size(); ++i) {
        if (m_users[i] && static_cast<int32_t>(m_users[i]->m_id) == user)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// With `remove` zero the record stays owned by m_users and the caller merely borrows it. With
// `remove` nonzero ownership passes to the caller, who must delete the record. An unknown user
// gives null either way.
c2dbUser* CServerTableBase::GetUser(int32_t user, int32_t remove)
{
    int32_t const at = FindUser(user);
    if (at < 0)
        return nullptr;
    if (!remove)
        return m_users[static_cast<size_t>(at)].get();
    // Releasing must come before the erase: erasing an entry that still owned the record would
    // destroy it and leave the caller a dangling pointer.
    c2dbUser* record = m_users[static_cast<size_t>(at)].release();
    m_users.erase(m_users.begin() + at);
    return record;
}

// Writes the occupant of a slot to the database. An empty slot or a table without a database is
// passed over without a line in the log.
void CServerTableBase::WriteUserToDb(int32_t slot)
{
    CPlayerConnection const* seat = Seat(slot);
    if (!seat || !m_pDB)
        return;
    // A secondary seat is recorded as user 0, so the database shows a player at his main seat and
    // not at the additional one.
    uint32_t const user = seat->m_secondarySeat ? 0u : static_cast<uint32_t>(seat->m_user);
    if (!m_pDB->SetTableUser(static_cast<uint32_t>(GetTable().tableId()), static_cast<uint32_t>(slot), user)) {
        DrainDbErrors(*m_pDB, "CServerTableBase::WriteUserToDb: db call returned error:", log);
        // A seat the database refused is given up, so memory and database don't disagree about who
        // sits there. After this call the caller must not count on the slot still being occupied.
        DeallocateSlot(slot);
    }
}

// Times out the seat the user holds at this table. The result is 0 in mode 0 and 1 otherwise,
// whether or not a seat was found, so it doesn't tell the caller that a player was removed.
int32_t CServerTableBase::SynchronizeUser(uint32_t user)
{
    log.Info("Attempting to synch User: %u in table=%u\n", static_cast<unsigned>(user),
        static_cast<unsigned>(GetTable().tableId()));
    if (m_mode == 0)
        return 0;
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == static_cast<int32_t>(user)) {
            // The loop ends at the first match, and `seat` is not touched again once the time-out
            // has run.
            PlayerTimeOut(slot, tp::DEALLOC_REASON_SYNCHRONIZED);
            break;
        }
    }
    return 1;
}

// ---- money ----

int32_t CServerTableBase::db_DecIncUserCash(uint32_t user, xmoney const& decrease, int32_t decreaseType,
    xmoney const& increase, int32_t increaseType, int32_t& done)
{
    // Cleared before the session lookup, so a caller reading `done` after a missing session finds
    // 0. Past the lookup, `done` and the result carry the same value.
    done = 0;
    GameSessionBase* session = GetGameSession(user);
    if (!session)
        return log.Error("db_DecIncUserCash: no game session for user %u", static_cast<unsigned>(user));
    int32_t const result = session->DecIncUserCash(decrease, decreaseType, increase, increaseType) ? 1 : 0;
    done = result;
    return result;
}

// A pure decrease is booked as a combined booking whose increase is zero with type 0, so both
// directions share one path through the session. The last argument is ignored.
int32_t CServerTableBase::db_DecUserCash(uint32_t user, xmoney const& amount, int32_t type, int32_t& done, uint32_t)
{
    return db_DecIncUserCash(user, amount, type, xmoney(0), 0, done);
}

int32_t CServerTableBase::db_IncUserCash(uint32_t user, xmoney const& amount, int32_t type, int32_t& done, uint32_t)
{
    return db_DecIncUserCash(user, xmoney(0), 0, amount, type, done);
}

// Reads the balance from one of three places: practice is tested first, then the tournament, then
// the ordinary cash. `found` is cleared up front and stays 0 without a database.
int32_t CServerTableBase::db_GetUserCash(uint32_t user, xmoney& cash, int32_t& found)
{
    found = 0;
    if (!m_pDB)
        return 0;
    // Play for fun (mode 7) is not a practice table, but its balance is the
    // user's own cash all the same.
    if (IsPlayingForPractice())
        return m_pDB->GetUserForPracticeCash(user, cash, found);
    if (IsPlayingTournament()) {
        log.Info("CServerTableBase::db_GetUserCash: TournamentId %d", static_cast<int>(m_tournamentId));
        return m_pDB->TournamentGetUserCash(user, cash, found, m_tournamentId);
    }
    return m_pDB->GetUserCash(user, cash, found);
}

// The booking goes through the user's session and not straight to m_pDB, so the session type
// decides where the money is booked and whether totals change.
int32_t CServerTableBase::db_JPIncrease(
    uint32_t user, uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, int countAsBet)
{
    GameSessionBase* session = GetGameSession(user);
    if (!session)
        return log.Error("db_JPIncrease: no game session for user %u", static_cast<unsigned>(user));
    return session->JPIncrease(jackpot1, jackpot2, amount, countAsBet != 0) ? 1 : 0;
}

int32_t CServerTableBase::db_JPDecrease(
    uint32_t user, uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, xmoney& paid)
{
    GameSessionBase* session = GetGameSession(user);
    if (!session)
        return log.Error("db_JPDecrease: no game session for user %u", static_cast<unsigned>(user));
    return session->JPDecrease(jackpot1, jackpot2, amount, paid) ? 1 : 0;
}

// Practice and tournament tables both read the practice jackpot. There a successful call is not
// enough: `found` must be exactly 1 as well, or the result is 0. Ordinary tables return the
// database's result as it is.
int32_t CServerTableBase::db_JPGetAmount(uint32_t jackpot, xmoney& amount)
{
    if (!m_pDB)
        return 0;
    if (!IsPlayingForPractice() && !IsPlayingTournament())
        return m_pDB->JPGetAmount(jackpot, amount);
    int32_t found = 0;
    return m_pDB->JPPracticeGetAmount(jackpot, amount, found) && found == 1 ? 1 : 0;
}

// ---- time difference ----

int32_t CServerTableBase::SendTimeDiffAnswer(int32_t user, int32_t answer)
{
    // The packet is built in the node's shared send buffer: SendInit first, then the request item,
    // its Id, Answer and TableType, then the send. A failing step returns at once, so the user
    // record below is loaded just for an answer that was sent.
    CCommNode* node = m_pSlotAllocNode.get();
    if (!node || !node->SendInit())
        return log.Error("CServerTableBase::SendTimeDiffAnswer: slotAllocNode SendInit failed");
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kRequestTimeDiffAnswer, KEND))
        return log.Error("CServerTableBase::SendTimeDiffAnswer: slotAllocNode NewItem 'RequestTimeDiffAnswer' failed");
    if (!kcbl.NewItem(tp::kId, KLONG, user, KEND))
        return log.Error("CServerTableBase::SendTimeDiffAnswer: slotAllocNode NewItem 'Id' failed");
    if (!kcbl.NewItem(tp::kAnswer, KLONG, answer, KEND))
        return log.Error("CServerTableBase::SendTimeDiffAnswer: slotAllocNode NewItem 'Answer' failed");
    if (!kcbl.NewItem(tp::kTableType, KULONG, static_cast<uint32_t>(m_tableMode), KEND))
        return log.Error("CServerTableBase::SendTimeDiffAnswer: slotAllocNode NewItem 'TableType' failed");
    if (!node->SendKCBLPacket(false))
        return log.Error("CServerTableBase::SendTimeDiffAnswer: slotAllocNode SendKCBLPacket failed");

    // In mode 1 the answered user is added to m_users unless already there; the FindUser test
    // keeps duplicates out. A failure from here on is logged but the result stays 1, because the
    // answer has already gone out.
    if (m_mode == 1 && FindUser(user) < 0 && m_pDB) {
        std::unique_ptr<c2dbUser> record(new (std::nothrow) c2dbUser());
        int32_t found = 0;
        // The unique_ptr frees the record when the lookup fails or finds nobody; ownership moves
        // into m_users on success alone.
        if (!record)
            log.Error("CServerTableBase::SendTimeDiffAnswer: no memory for c2dbuser");
        else if (m_pDB->GetUserInfo(static_cast<uint32_t>(user), record.get(), found, nullptr) && found)
            m_users.push_back(std::move(record));
        else
            DrainDbErrors(*m_pDB, "CServerTableBase::SendTimeDiffAnswer: db call returned error:", log);
    }
    return 1;
}

// Gives each time-difference server one step and drops those that are finished. Dropping an entry
// destroys the server, and the result is 1 even when some of them failed.
int32_t CServerTableBase::StepTimeDiffServers()
{
    std::erase_if(m_timeDiffServers, [](std::unique_ptr<CTimeDiffServer>& server) {
        if (!server)
            return true;
        // The handler runs before the done and timeout tests, so a server gets its step even in
        // the pass that removes it. Its error text must be logged here, before the erase destroys
        // it.
        if (!server->Handler()) {
            log.Error("%s", server->GetErrorMsg() ? server->GetErrorMsg() : "");
            return true;
        }
        return server->IsClientDone() || server->ReachedTimeout();
    });
    return 1;
}
