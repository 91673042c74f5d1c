// Tournament rounds on the server: rounds left and played, tournament money,
// results saved at the end of a round, the standings sent to the clients and
// the players who must leave.
#include "common/servertable/servertablebase.h"

#include "common/table/tableprotocol.h"
#include "common/tournament/tournamentinfo.h"
#include "db/conn/dbconn.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "platform/system/walltime.h"
#include "wirelink/node/commnode.h"

#include <algorithm>
#include <vector>

namespace {
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

constexpr TournamentPlayerState kPlayerOut = TOURNAMENT_PLAYER_STATE_OUT;
} // namespace

// ---- the tournament record ----

bool CServerTableBase::IsTournamentRunning() const
{
    // The database's times are 32-bit; the calendar is compared in 64 bits.
    int64_t const now = platform::WallClockSeconds();
    // Both limits are exclusive: with a start of 1000 and an end of 2000, the tournament runs from
    // 1001 to 1999.
    return m_tournament.m_state == TOURNAMENT_RUNNING && now > static_cast<int64_t>(m_tournament.m_startTime)
        && now < static_cast<int64_t>(m_tournament.m_endTime);
}

bool CServerTableBase::IsTournamentCancelled() const { return m_tournament.m_state == TOURNAMENT_CANCELLED; }

void CServerTableBase::ReloadTournamentInfo()
{
    if (!m_pDB)
        return;
    // The query fills a copy, so a failed one leaves the last known record whole.
    TournamentQT fresh = m_tournament;
    if (m_pDB->TournamentGetInfo(static_cast<uint32_t>(m_tournamentId), fresh))
        m_tournament = fresh;
}

// True for whatever is not running, which includes a tournament whose start time has not come yet.
// If the reload fails, the answer rests on the older record and the current clock.
bool CServerTableBase::CheckTournamentEnd()
{
    if (!IsPlayingTournament())
        return false;
    ReloadTournamentInfo();
    log.Info("Check if tournament is running %d", static_cast<int>(m_tournamentId));
    return !IsTournamentRunning() || IsTournamentCancelled();
}

void CServerTableBase::SetTournamentPlayerOut(int32_t user)
{
    if (m_pDB)
        m_pDB->TournamentSetPlayerState(m_tournamentId, user, kPlayerOut);
}

// Goes through all slots, because a user may hold more than one seat and each needs its own
// deallocation.
void CServerTableBase::ReleaseSeatsOf(int32_t user, int32_t reason)
{
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == user)
            PlayerTimeOut(slot, reason);
    }
}

// Callers treat each held seat as one round in progress that the stored counts do not include yet.
int32_t CServerTableBase::SeatsOf(int32_t user) const
{
    int32_t seats = 0;
    for (int32_t slot = 0; slot < m_slotArrays; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->m_user == user)
            ++seats;
    }
    return seats;
}

// ---- rounds and money ----

void CServerTableBase::AddTournamentResult(
    int32_t user, int32_t slot, int32_t third, xmoney const& first, xmoney const& second)
{
    // The record is filled by position, with second ahead of first, so the member order of
    // TournamentResult and this line must change together.
    if (IsPlayingTournament())
        m_tournamentResults.push_back(TournamentResult { user, slot, third, second, first });
}

// Tells whether the rounds left cover the seats the user holds now. With 2 rounds left, two seats
// give 0 and pass, while three seats give -1 and fail.
bool CServerTableBase::CheckRoundsLeft(int32_t user)
{
    uint32_t const key = static_cast<uint32_t>(user);
    int32_t left = 0;
    int32_t played = 0;
    xmoney first;
    xmoney second;
    auto const known = m_roundsLeft.find(key);
    if (known == m_roundsLeft.end()) {
        if (m_pDB
            && m_pDB->TournamentGetPlayerRoundsLeftCount(m_tournamentId, user, left, played, false, first, second)) {
            // Stored only after a successful query, so after a failure the next call asks the
            // database again.
            m_roundsLeft[key] = left;
            m_roundsPlayed[key] = played;
        }
    } else {
        left = known->second;
        // A cached 0 is not taken as final: the database is asked again, in case the user has been
        // given more rounds. Other cached values are used as they are.
        if (left == 0 && m_pDB
            && m_pDB->TournamentGetPlayerRoundsLeftCount(m_tournamentId, user, left, played, false, first, second))
            m_roundsLeft[key] = left;
    }
    left -= SeatsOf(user);
    log.Info("Player %d has %d rounds left", user, left);
    return left >= 0;
}

// The return value is 1 on every path, failures included, so callers can rely only on the output
// values, which start at zero. The call can also put the player out and release his seats when his
// money is too low.
int32_t CServerTableBase::DoGetTournamentInfo(int32_t user, int32_t& played, int32_t& left, xmoney& money)
{
    played = 0;
    left = 0;
    money = xmoney(0);
    uint32_t const key = static_cast<uint32_t>(user);
    // Rounds are read from the database only while m_roundsPlayed is empty. After that they come
    // from the maps, and a user who is not in them gets 0.
    if (m_roundsPlayed.empty()) {
        if (!HoldsSeat(user))
            return 1;
        int32_t found = 0;
        if (!db_GetUserCash(key, money, found) || !found) {
            log.Error("DoGetTournamentInfo: Failed to retrieve cash.");
            money = xmoney(0);
        }
        m_tournamentMoney[key] = money;
        xmoney first;
        xmoney second;
        if (!m_pDB
            || !m_pDB->TournamentGetPlayerRoundsLeftCount(m_tournamentId, user, left, played, false, first, second)) {
            log.Error("DoGetTournamentInfo: Failed to retrieve rounds play/left.");
            left = 0;
            played = 0;
        }
        m_roundsLeft[key] = left;
        m_roundsPlayed[key] = played;
        return 1;
    }
    if (auto const found = m_roundsPlayed.find(key); found != m_roundsPlayed.end())
        played = found->second;
    if (auto const found = m_roundsLeft.find(key); found != m_roundsLeft.end())
        left = found->second;
    if (auto const found = m_tournamentMoney.find(key); found != m_tournamentMoney.end()) {
        money = found->second;
        return 1;
    }
    int32_t found = 0;
    if (!db_GetUserCash(key, money, found) || !found) {
        // Nothing is cached here, so the next call tries the database again.
        money = xmoney(0);
        return 1;
    }
    m_tournamentMoney[key] = money;
    // The separate test for zero matters when the minimum bet is 0, since 0 is not below 0.
    // SendUpdatedTournamentInfoNoCheck clears the flag to send standings without this removal.
    if (m_checkTournamentMoney && (money < GetMinimumBet() || money == xmoney(0))) {
        SetTournamentPlayerOut(user);
        ReleaseSeatsOf(user, tp::DEALLOC_REASON_NO_MONEY_LEFT);
    }
    return 1;
}

// ---- standings to the clients ----

int32_t CServerTableBase::SendTournamentInfoMessage(bool updated)
{
    // A table outside a tournament has nothing to send, and that counts as success.
    if (!IsPlayingTournament())
        return 1;
    char const* const prefix = updated ? "SendUpdatedTournamentInfo: " : "SendTournamentInfo: ";
    CCommNode* node = m_pPlayerNode.get();
    if (!node || !node->SendInit())
        return log.Error("%splayerNode SendInit failed", prefix);
    CKCBL& kcbl = node->sendKCBL;
    if (!kcbl.NewItem(tp::kTournamentInfo, KEND))
        return log.Error("%sNewItem 'playerNode' failed", prefix);

    // Collected first: DoGetTournamentInfo may release seats.
    struct Line {
        int32_t user;
        int32_t played;
        int32_t left;
        xmoney money;
    };
    // An update lists the slots that have a bet. The full standings list the users in
    // m_roundsPlayed, or the seated users while that map is still empty.
    std::vector<Line> lines;
    int32_t const slots = SlotCount();
    if (updated) {
        for (int32_t slot = 0; slot < slots; ++slot) {
            CPlayerConnection const* seat = Seat(slot);
            if (!seat || seat->m_user == 0 || !HasPlayerBet(slot))
                continue;
            Line line { seat->m_user, 0, 0, xmoney(0) };
            DoGetTournamentInfo(line.user, line.played, line.left, line.money);
            int32_t const seats = SeatsOf(line.user);
            // The held seats are counted as rounds already begun: 3 played and 5 left with 2 seats
            // go out as 5 played and 3 left. The money is sent as -1 in place of the amount just
            // looked up.
            lines.push_back(Line { line.user, line.played + seats, line.left - seats, xmoney(-1) });
        }
    } else if (m_roundsPlayed.empty()) {
        for (int32_t slot = 0; slot < slots; ++slot) {
            CPlayerConnection const* seat = Seat(slot);
            if (!seat || seat->m_user == 0)
                continue;
            Line line { seat->m_user, 0, 0, xmoney(0) };
            DoGetTournamentInfo(line.user, line.played, line.left, line.money);
            lines.push_back(line);
        }
    } else {
        // The keys are copied out first, so the map is not being walked while DoGetTournamentInfo
        // does its work. Seats are not checked here, so a user in the map gets a line whether he
        // is seated or not.
        std::vector<uint32_t> users;
        for (auto const& [user, played] : m_roundsPlayed)
            users.push_back(user);
        for (uint32_t user : users) {
            Line line { static_cast<int32_t>(user), 0, 0, xmoney(0) };
            DoGetTournamentInfo(line.user, line.played, line.left, line.money);
            lines.push_back(line);
        }
    }
    for (Line const& line : lines) {
        // A local copy is needed because the line is const and the item takes the address of the
        // amount.
        xmoney money = line.money;
        if (!kcbl.NewItem(
                tp::kPlayerInfo, KLONG, line.user, KLONG, line.played, KLONG, line.left, KMONEY, &money, KEND))
            return log.Error("%sNewItem 'PlayerInfo' failed", prefix);
    }
    if (!node->SendKCBLPacket(false))
        return log.Error("%splayerNode SendKCBLPacket failed", prefix);
    return 1;
}

int32_t CServerTableBase::SendTournamentInfo() { return SendTournamentInfoMessage(false); }

int32_t CServerTableBase::SendUpdatedTournamentInfo() { return SendTournamentInfoMessage(true); }

// Turns off the low-money removal in DoGetTournamentInfo for this one message. The flag is set
// back to 1 and not to its earlier value, so code that cleared it beforehand finds it on again.
int32_t CServerTableBase::SendUpdatedTournamentInfoNoCheck()
{
    m_checkTournamentMoney = 0;
    int32_t const result = SendUpdatedTournamentInfo();
    m_checkTournamentMoney = 1;
    return result;
}

// ---- results ----

bool CServerTableBase::SavePlayerResult(int32_t slot, int32_t user)
{
    // Adds up the records of this user and slot, removes them and stores the sums as a played
    // round. True means the player may go on; false means that no rounds are left or that the save
    // failed.
    xmoney first(0);
    xmoney second(0);
    int taken = 0;
    // At most two records are taken, so a third for the same slot stays for a later call. The
    // iterator moves on only when nothing is erased, since erase already returns the next element.
    for (auto at = m_tournamentResults.begin(); at != m_tournamentResults.end() && taken < 2;) {
        if (at->m_user == user && at->m_slot == slot) {
            first += at->m_first;
            second += at->m_second;
            at = m_tournamentResults.erase(at);
            ++taken;
        } else {
            ++at;
        }
    }
    // With no positive sum the database is not called and no round is counted. The player passes
    // as still having rounds.
    if (!(first > xmoney(0)) && !(second > xmoney(0)))
        return true;
    int32_t left = 0;
    int32_t played = 0;
    // The same call elsewhere reads the counts with false. Here it passes true and the summed
    // amounts, and gives back the counts after the save.
    if (!m_pDB || !m_pDB->TournamentGetPlayerRoundsLeftCount(m_tournamentId, user, left, played, true, first, second))
        return false;
    log.Info("Player %d has played %d rounds and have %d rounds left", user, played, left);
    // Both maps take the new counts, so the standings sent afterwards show this round.
    m_roundsLeft[static_cast<uint32_t>(user)] = left;
    m_roundsPlayed[static_cast<uint32_t>(user)] = played;
    return left > 0;
}

// With -1 it saves the records whose seat is playing, has no bet and still belongs to the record's
// user. With a user id it saves all records of that user, seated or not.
void CServerTableBase::DoSaveTournamentPlayerResults(int32_t user)
{
    if (!IsPlayingTournament())
        return;
    bool again = true;
    // This ends because each save removes at least the record that triggered it.
    while (again) {
        again = false;
        for (TournamentResult const& result : m_tournamentResults) {
            int32_t const slot = result.m_slot;
            int32_t const owner = result.m_user;
            bool save = false;
            if (user == -1) {
                // The slot comes from a stored record, so its range is checked before the seat is
                // looked up.
                CPlayerConnection const* seat = slot >= 0 && slot < SlotCount() ? Seat(slot) : nullptr;
                save = seat && seat->m_playing && !HasPlayerBet(slot) && seat->m_user == owner;
            } else {
                save = owner == user;
            }
            if (save) {
                // Saving takes the record out: start over.
                SavePlayerResult(slot, owner);
                again = true;
                break;
            }
        }
    }
}

// ---- the end of a round ----

void CServerTableBase::EndTournamentRound()
{
    // The order of the steps matters. The reload comes first because the later steps judge by the
    // record, results are saved before rounds left are checked, and the standings go last so that
    // they show the outcome.
    if (!m_endTournamentRounds || !IsPlayingTournament())
        return;
    log.Info("CServerTableBase::EndRound: Retrieving info about tournament %d", static_cast<int>(m_tournamentId));
    ReloadTournamentInfo();
    log.Info("Check if tournament is running %d", static_cast<int>(m_tournamentId));
    DeallocateTournamentPlayers();
    RemovePlayersWithNoRoundsLeft();
    RemovePlayersWithNoMoneyLeft();
    SendTournamentInfo();
}

// Works in two passes: the first saves results and notes a reason for each slot, the second
// releases the seats. No seat is given up before every result has been handled.
void CServerTableBase::DeallocateTournamentPlayers()
{
    // Both answers are taken once, so all slots get the same verdict even if the end time passes
    // during the loop.
    bool const cancelled = IsTournamentCancelled();
    bool const running = IsTournamentRunning();
    int32_t const tableId = static_cast<int32_t>(GetTable().tableId());
    int32_t const slots = SlotCount();
    // A reason of -1 means the seat is kept. A negative slot count is raised to 0, because the
    // cast would otherwise turn it into a huge size.
    std::vector<int32_t> reasons(static_cast<size_t>(std::max(slots, 0)), -1);
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (!seat || seat->m_user == 0)
            continue;
        int32_t const user = seat->m_user;
        int32_t& reason = reasons[static_cast<size_t>(slot)];
        if (cancelled) {
            log.Info("No, tournament is cancelled. Table=%d", tableId);
            SetTournamentPlayerOut(user);
            reason = tp::DEALLOC_REASON_TOURNAMENT_CANCELLED;
        } else if (!running) {
            log.Info("No, tournament has ended. Table=%d", tableId);
            SetTournamentPlayerOut(user);
            reason = tp::DEALLOC_REASON_TOURNAMENT_ENDED;
        }
        // SavePlayerResult must stay first in this condition: it has to run for every seated
        // player, and with the running test in front the results of an ended or cancelled
        // tournament would not be saved.
        if (!SavePlayerResult(slot, user) && running && !cancelled) {
            SetTournamentPlayerOut(user);
            if (reason == -1)
                reason = tp::DEALLOC_REASON_NO_ROUNDS_LEFT;
        }
    }
    for (int32_t slot = 0; slot < slots; ++slot) {
        if (reasons[static_cast<size_t>(slot)] != -1)
            PlayerTimeOut(slot, reasons[static_cast<size_t>(slot)]);
    }
    // With the tournament over, the stored packets are dropped and the table goes back to idle
    // instead of on to another round.
    if (cancelled || !running) {
        StopPacketStore();
        ErasePackets();
        m_state = STATE_IDLE;
    }
}

void CServerTableBase::RemovePlayersWithNoRoundsLeft()
{
    // An ended or cancelled tournament has already been dealt with by DeallocateTournamentPlayers,
    // with its own reasons.
    if (!IsTournamentRunning() || IsTournamentCancelled())
        return;
    // The first pass looks at secondary seats only, so those go before a main seat. With 1 round
    // left and two seats the check gives -1; once the secondary seat is empty it gives 0 and the
    // main seat stays.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t slot = SlotCount() - 1; slot >= 0; --slot) {
            CPlayerConnection const* seat = Seat(slot);
            if (!seat || seat->m_user == 0 || (pass == 0 && !seat->m_secondarySeat))
                continue;
            int32_t const user = seat->m_user;
            if (CheckRoundsLeft(user))
                continue;
            PlayerTimeOut(slot, tp::DEALLOC_REASON_NO_ROUNDS_LEFT);
            // Losing one seat does not end the tournament for a user who still has another in a
            // lower slot. Only when there is none is he marked as out.
            bool holdsLower = false;
            for (int32_t lower = 0; lower < slot; ++lower)
                holdsLower = holdsLower || (Seat(lower) && Seat(lower)->m_user == user);
            if (!holdsLower)
                SetTournamentPlayerOut(user);
        }
    }
}

// The cached amounts are dropped so that the check uses the balances after this round. The seated
// users' amounts are filled in again here, and SendTournamentInfo then reads them from the map.
void CServerTableBase::RemovePlayersWithNoMoneyLeft()
{
    m_tournamentMoney.clear();
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (seat && seat->SlotStatus() != 0 && seat->m_user != 0)
            DoCheckMoneyLeft(seat->m_user);
    }
}

void CServerTableBase::DoCheckMoneyLeft(int32_t user)
{
    xmoney money;
    int32_t found = 0;
    // A failed query or a missing cash record leaves the player seated; only a known balance can
    // remove him.
    if (!db_GetUserCash(static_cast<uint32_t>(user), money, found) || !found)
        return;
    m_tournamentMoney[static_cast<uint32_t>(user)] = money;
    // With a minimum bet of 10, a balance of 10 stays and 5 goes. A balance of 0 goes even when
    // the minimum is 0.
    if (!(money < GetMinimumBet()) && money != xmoney(0))
        return;
    // The new balance is kept in the map in any case, but a player is put out for lack of money
    // only while the tournament runs.
    if (IsTournamentRunning() && !IsTournamentCancelled()) {
        SetTournamentPlayerOut(user);
        ReleaseSeatsOf(user, tp::DEALLOC_REASON_NO_MONEY_LEFT);
    }
}
