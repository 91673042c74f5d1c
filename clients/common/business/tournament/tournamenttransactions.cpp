// Registration, withdrawal, rebuy and rollback of the tournament service.
#include "common/business/appserverservices.h"
#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/business/tournament/answercursor.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/business/tournament/tournamentviewmessages.h"
#include "common/business/tournament/tournamentwire.h"
#include "common/config/configmainxrs.h"
#include "common/player/player.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/message.h"
#include "xml/paramio/paramio.h"

namespace common {

namespace {

    // Carries registrations, rebuys and withdrawals from the first request to the local
    // bookkeeping. A Done message stores the ticket in m_pending and starts polling the queue;
    // when the queue position reaches 0, the transaction is finished directly or through a
    // separate completion request. The Finish methods then update the stored TournamentInfo, the
    // reserved amount and the balance. m_settledTickets is shared with the rollback, so that one
    // ticket is not booked twice. The lock messages and the refresh after a rebuy are handled here
    // as well.
    ox::log::Log const log("common.tournament");

    constexpr uint32_t kQueuePollInterval = 1500;

} // namespace

// Hands the request to the player object. The queue polling in this class begins later, with
// OnTournamentRegistrationDone.
bool TournamentBusiness::RequestTournamentRegistration(int32_t tournamentId, bool flag)
{
    return m_player.TournamentRegistration(tournamentId, flag);
}

bool TournamentBusiness::RequestTournamentWithdraw(int32_t tournamentId)
{
    return m_player.TournamentWithdraw(tournamentId);
}

bool TournamentBusiness::RequestTournamentRebuy(int32_t tournamentId, bool flag)
{
    return m_player.TournamentRebuy(tournamentId, flag);
}

// Returns true at once, before any answer; TakeRollback reports whether the rollback succeeded.
bool TournamentBusiness::TryCancelRequest()
{
    RequestRollback();
    return true;
}

// m_pending holds a single transaction, so a new one replaces the ticket of the one before. The
// request types are 0 for registration, 1 for rebuy and 2 for withdrawal, and TakeQueuePos relies
// on the same numbers. Empty arguments leave the old transaction and its polling as they are.
void TournamentBusiness::StartTransaction(Arguments const& arguments, int32_t requestType)
{
    if (arguments.empty())
        return;
    msgcoord::Message::GetArgument(m_pending.tournamentId, arguments, 0);
    msgcoord::Message::GetArgument(m_pending.ticketId, arguments, 1);
    m_pending.requestType = requestType;
    m_getQueuePos.Start(kQueuePollInterval, -1);
}

void TournamentBusiness::OnTournamentRegistrationDone(Arguments const& arguments) { StartTransaction(arguments, 0); }
void TournamentBusiness::OnTournamentWithdrawDone(Arguments const& arguments) { StartTransaction(arguments, 2); }
void TournamentBusiness::OnTournamentRebuyDone(Arguments const& arguments) { StartTransaction(arguments, 1); }

void TournamentBusiness::OnTournamentRegistrationFailed(Arguments const& /*arguments*/)
{
    PostTournamentMessage(messages::kTournamentBusinessTournamentRegistrationFailed);
}

void TournamentBusiness::OnTournamentWithdrawFailed(Arguments const& /*arguments*/)
{
    PostTournamentMessage(messages::kTournamentBusinessTournamentWithdrawFailed);
}

void TournamentBusiness::OnTournamentRebuyFailed(Arguments const& /*arguments*/)
{
    PostTournamentMessage(messages::kTournamentBusinessTournamentRebuyFailed);
}

void TournamentBusiness::OnTournamentRegistrationTooMany(Arguments const& /*arguments*/)
{
    PostTournamentMessage(messages::kTournamentBusinessTournamentRegistrationTooMany);
}

// Shows the limit message through the game load failure dialog, with at most two of the received
// arguments as its values. The two flags tell OnGameLoadFailed that the failure came from here and
// whether a rebuy caused it.
void TournamentBusiness::ShowLockMessage(Arguments const& arguments, bool forRebuy)
{
    std::vector<std::string> values { "PPLimitExceededOnTournament" };
    auto argument = arguments.begin();
    for (int i = 0; i < 2 && argument != arguments.end(); ++i, ++argument)
        values.push_back(*argument);
    PostTournamentMessage(messages::kGameExecuterGameLoadFailed, values);
    m_lockForRebuy = forRebuy;
    m_lockMessageShown = true;
}

void TournamentBusiness::OnTournamentRegistrationLocked(Arguments const& arguments)
{
    ShowLockMessage(arguments, false);
}

void TournamentBusiness::OnTournamentRebuyLocked(Arguments const& arguments) { ShowLockMessage(arguments, true); }

void TournamentBusiness::OnGameLoadFailed(Arguments const& /*arguments*/)
{
    // Other load failures are not handled here; only one that follows ShowLockMessage is.
    if (!m_lockMessageShown)
        return;
    // A locked rebuy during a game means the game has to be left. The view is requested through
    // the flag that OnTournamentGameStopped reads, so it appears after the game has stopped. In
    // the other cases it is enough to report the request dialog as closed.
    if (m_lockForRebuy && m_inTournamentGame) {
        PostTournamentMessage(messages::kCasinoMenuExitCasino);
        m_showTournamentViewAfterGame = true;
        m_inTournamentGame = false;
        m_currentTournament = 0;
    } else {
        PostTournamentMessage(messages::kTournamentViewRequestFailedDialogClosed);
    }
    m_lockForRebuy = false;
    m_lockMessageShown = false;
}

// Acts just once after a rebuy: FinishTournamentRebuy requests the details and sets
// m_detailsAfterRebuyPending, and this handler brings the new stack into the standings and the
// lobby balance. Details for another tournament, or without a pending rebuy, are ignored.
void TournamentBusiness::OnTournamentInfoSuccess(Arguments const& arguments)
{
    int32_t id = 0;
    if (!msgcoord::Message::GetArgument(id, arguments, 0) || id != m_currentTournament || !m_detailsAfterRebuyPending)
        return;
    auto const stored = m_tournaments.find(m_currentTournament);
    if (stored != m_tournaments.end()) {
        TournamentInfo& info = stored->second;
        xmoney const chips = info.m_ownChips;
        info.MovePlayerInStandings(chips);
        PostTournamentMessage(
            messages::kLobbyGameInterfaceUpdateLobbyBalance, { chips.ToString(-1, -1, xmoney::ROUND_TRUNCATE) });
        // The refreshed end time has not passed, so the reconnect exception is no longer needed
        // and UpdateTournamentInfo may open the end dialog when the time runs out.
        if (info.m_end >= GetServerTime())
            m_reconnectedGame = false;
    }
    m_detailsAfterRebuyPending = false;
}

// ---- queue position ----

void TournamentBusiness::GetQueuePos()
{
    // If an answer takes longer than the poll interval, this round is skipped and requests do not
    // pile up.
    if (m_waitingForQueuePos.IsActive())
        return;
    ServiceRequest request(appserver::kTournamentGetQueuePos);
    request.Add("tournament_id", m_pending.tournamentId).Add("cust_id", m_player.GetId());
    request.Add("ticket_id", m_pending.ticketId).Add("request_type", m_pending.requestType);
    Send(request, m_waitingForQueuePos, "Requesting tournament get queue position");
}

void TournamentBusiness::WaitingForQueuePos()
{
    Poll(appserver::kTournamentGetQueuePos, m_waitingForQueuePos, &TournamentBusiness::TakeQueuePos,
        &TournamentBusiness::QueueTransportFailed);
}

// Reads the queue position as three cases: above 0 the transaction still waits, below 0 it failed,
// and at 0 it can be completed. Polling continues in the first case and stops in the other two.
void TournamentBusiness::TakeQueuePos(ServiceAnswer const& answer)
{
    char const* const service = appserver::kTournamentGetQueuePos;
    char const* const step = "WaitingForQueuePos";
    // Whatever the request type, the queue's own failures are reported as
    // registration failures.
    char const* const failure = messages::kTournamentBusinessTournamentRegistrationFailed;
    switch (Examine(answer, service, step, failure)) {
    case AnswerUse::NoXml:
        return;
    case AnswerUse::ServerDown:
        // With the server down the transaction is given up: the type is set to -1, which matches
        // no request type, and polling ends. An answer without XML leaves polling on, so a later
        // one can still succeed.
        m_pending.requestType = -1;
        m_getQueuePos.Stop();
        return;
    case AnswerUse::Fields:
        break;
    }
    AnswerCursor cursor(answer.root, service);
    int32_t id = 0;
    if (!ReadTournamentId(cursor, step, failure, id))
        return;
    // Polling stops here because further answers could not be booked to a tournament that is not
    // stored.
    if (!StoredOrFail(id, step, failure)) {
        m_getQueuePos.Stop();
        return;
    }
    int32_t queuePos = 0;
    cursor.Read("queue_pos", queuePos);
    // A position of 3 is passed on as 3, and the timer asks again later.
    if (queuePos > 0) {
        PostTournamentMessage(messages::kTournamentBusinessQueuePos, queuePos);
        return;
    }
    m_getQueuePos.Stop();
    // The type comes from the answer, not from m_pending. If the field is missing it stays 0 and
    // the answer is treated as a registration.
    int32_t requestType = 0;
    int32_t playerStatus = 0;
    int32_t playerId = 0;
    cursor.Read("request_type", requestType);
    cursor.Read("player_status", playerStatus);
    cursor.Read("player_id", playerId);
    // Decides how position 0 is completed: when true, the queue answer already supplies the status
    // and player id for the Finish methods; when false, a completion request is sent and its
    // answer supplies them.
    bool const backOffice = ConfigMainXrs::Instance().IsPLXClient();
    if (queuePos < 0) {
        switch (requestType) {
        case 0:
            PostTournamentMessage(messages::kTournamentBusinessTournamentRegistrationFailed, id);
            break;
        case 1:
            PostTournamentMessage(messages::kTournamentBusinessTournamentRebuyFailed, id);
            break;
        case 2:
            PostTournamentMessage(messages::kTournamentBusinessTournamentWithdrawFailed, id);
            break;
        default:
            break;
        }
        return;
    }
    switch (requestType) {
    case 0:
        if (backOffice)
            FinishTournamentRegistration(id, playerStatus, playerId);
        else
            HandleRegistrationTransaction(id);
        break;
    case 1:
        if (backOffice)
            FinishTournamentRebuy(id, playerStatus);
        else
            HandleRebuyTransaction(id);
        break;
    case 2:
        // Status 1 in a withdrawal answer counts as a failure in both modes, so it is tested
        // before the mode and no completion request is sent.
        if (playerStatus == 1)
            PostTournamentMessage(messages::kTournamentBusinessTournamentWithdrawFailed, id);
        else if (backOffice)
            FinishTournamentWithdraw(id, playerStatus);
        else
            HandleWithdrawTransaction(id);
        break;
    default:
        break;
    }
}

// ---- completion ----

void TournamentBusiness::SendComplete(
    char const* service, timer::RepeatableTimer& alarm, int32_t tournamentId, char const* refusal, char const* failure)
{
    // A completion of this kind is already under way; the second call sends nothing and posts no
    // failure, since the first one will report the outcome.
    if (alarm.IsActive())
        return;
    ServiceRequest request(service);
    request.Add("tournament_id", tournamentId).Add("cust_id", m_player.GetId());
    if (!Send(request, alarm, refusal))
        PostTournamentMessage(failure);
}

void TournamentBusiness::HandleRegistrationTransaction(int32_t tournamentId)
{
    SendComplete(appserver::kTournamentCompleteRegistration, m_waitingForRegistrationDone, tournamentId,
        "Requesting tournament registration", messages::kTournamentBusinessTournamentRegistrationFailed);
}

void TournamentBusiness::HandleWithdrawTransaction(int32_t tournamentId)
{
    SendComplete(appserver::kTournamentCompleteWithdraw, m_waitingForWithdrawDone, tournamentId,
        "Requesting tournament withdraw", messages::kTournamentBusinessTournamentWithdrawFailed);
}

void TournamentBusiness::HandleRebuyTransaction(int32_t tournamentId)
{
    SendComplete(appserver::kTournamentCompleteRebuy, m_waitingForRebuyDone, tournamentId,
        "Requesting tournament rebuy", messages::kTournamentBusinessTournamentRebuyFailed);
}

void TournamentBusiness::WaitingForRegistrationDone()
{
    Poll(appserver::kTournamentCompleteRegistration, m_waitingForRegistrationDone,
        &TournamentBusiness::TakeRegistrationDone);
}

// Registration does not go through TakeCompletion, because its finish step also needs the player
// id from the answer.
void TournamentBusiness::TakeRegistrationDone(ServiceAnswer const& answer)
{
    AnswerSteps const steps { appserver::kTournamentCompleteRegistration, "WaitingForRegistrationDone",
        messages::kTournamentBusinessTournamentRegistrationFailed };
    AnswerCursor cursor(answer.root, steps.service);
    int32_t id = 0;
    // The order of the two tests matters: ReadTournamentAnswer fills in the id that StoredOrFail
    // then looks up.
    if (!ReadTournamentAnswer(answer, steps, cursor, id) || !StoredOrFail(id, steps.step, steps.failure))
        return;
    int32_t playerStatus = 0;
    int32_t playerId = 0;
    cursor.Read("player_status", playerStatus);
    cursor.Read("player_id", playerId);
    FinishTournamentRegistration(id, playerStatus, playerId);
}

void TournamentBusiness::WaitingForWithdrawDone()
{
    Poll(appserver::kTournamentCompleteWithdraw, m_waitingForWithdrawDone, &TournamentBusiness::TakeWithdrawDone);
}

// Shared by withdrawal and rebuy, which need only the id and the player status. It does not look
// up the tournament itself; both finish methods do that first.
void TournamentBusiness::TakeCompletion(ServiceAnswer const& answer, AnswerSteps const& steps, Finish finish)
{
    AnswerCursor cursor(answer.root, steps.service);
    int32_t id = 0;
    if (!ReadTournamentAnswer(answer, steps, cursor, id))
        return;
    int32_t playerStatus = 0;
    cursor.Read("player_status", playerStatus);
    (this->*finish)(id, playerStatus);
}

void TournamentBusiness::TakeWithdrawDone(ServiceAnswer const& answer)
{
    TakeCompletion(answer,
        { appserver::kTournamentCompleteWithdraw, "WaitingForWithdrawDone",
            messages::kTournamentBusinessTournamentWithdrawFailed },
        &TournamentBusiness::FinishTournamentWithdraw);
}

void TournamentBusiness::WaitingForRebuyDone()
{
    Poll(appserver::kTournamentCompleteRebuy, m_waitingForRebuyDone, &TournamentBusiness::TakeRebuyDone);
}

void TournamentBusiness::TakeRebuyDone(ServiceAnswer const& answer)
{
    TakeCompletion(answer,
        { appserver::kTournamentCompleteRebuy, "WaitingForRebuyDone",
            messages::kTournamentBusinessTournamentRebuyFailed },
        &TournamentBusiness::FinishTournamentRebuy);
}

// ---- bookkeeping ----

bool TournamentBusiness::SettleTicket()
{
    // Without a ticket there is nothing to tell two answers apart by.
    if (m_pending.ticketId.empty())
        return true;
    // The key joins type and ticket, so type 1 with ticket A7 gives 1:A7, and the same ticket
    // under type 2 is a separate entry. Inserting and testing are one step: the first answer gets
    // true, a repeat finds the key present and must not change amounts again.
    if (!m_settledTickets.insert(std::to_string(m_pending.requestType) + ":" + m_pending.ticketId).second) {
        log.Warning("The ticket is already settled; the repeated answer books nothing.");
        return false;
    }
    return true;
}

void TournamentBusiness::FinishTournamentRegistration(int32_t tournamentId, int32_t playerStatus, int32_t playerId)
{
    TournamentInfo* const stored = StoredOrFail(
        tournamentId, "FinishTournamentRegistration", messages::kTournamentBusinessTournamentRegistrationFailed);
    if (!stored)
        return;
    // Comes after the lookup, so an answer for a tournament that is not stored does not use up the
    // ticket, and before the first change, so a repeated answer leaves everything as it is.
    if (!SettleTicket())
        return;
    TournamentInfo& info = *stored;
    info.m_playerStatus = playerStatus;
    info.m_playerId = playerId;
    info.m_ownPosition = -1;
    // With a minimum number of rounds the player starts unranked, with chips of -1, which show as
    // a dash. With a minimum of 0 the starting chips are entered at once.
    info.AddResult(playerId, info.m_minimumRounds != 0 ? xmoney(-1) : info.m_startChips, 0);
    info.SetPlayerName(playerId, m_player.GetNickname().c_str());
    info.m_qualified = false;
    // Buy-in and fee leave the reserved amount together: 10 plus 1 reduces it by 11. The new
    // balance itself is requested from the server below.
    m_player.ReducePlxReservedAmount(info.m_buyInLocal + info.m_feeLocal);
    PostTournamentMessage(messages::kTournamentBusinessTournamentRegistrationSuccess, tournamentId);
    // The standings were changed locally, so the results message is posted as if new results had
    // arrived.
    PostTournamentMessage(messages::kTournamentBusinessTournamentResultsSuccess, tournamentId);
    m_player.RequestBalanceInfo(false, false);
}

void TournamentBusiness::FinishTournamentWithdraw(int32_t tournamentId, int32_t playerStatus)
{
    TournamentInfo* const stored
        = StoredOrFail(tournamentId, "FinishTournamentWithdraw", messages::kTournamentBusinessTournamentWithdrawFailed);
    if (!stored)
        return;
    if (!SettleTicket())
        return;
    TournamentInfo& info = *stored;
    info.m_playerStatus = playerStatus;
    info.RemovePlayer(info.m_playerId);
    // Passes the negated sum, the mirror of registration: a buy-in of 10 and a fee of 1 give -11.
    m_player.ReducePlxReservedAmount(xmoney(0) - (info.m_buyInLocal + info.m_feeLocal));
    PostTournamentMessage(messages::kTournamentBusinessTournamentWithdrawSuccess, tournamentId);
    PostTournamentMessage(messages::kTournamentBusinessTournamentResultsSuccess, tournamentId);
    m_player.RequestBalanceInfo(false, false);
}

void TournamentBusiness::FinishTournamentRebuy(int32_t tournamentId, int32_t playerStatus)
{
    TournamentInfo* const stored
        = StoredOrFail(tournamentId, "FinishTournamentRebuy", messages::kTournamentBusinessTournamentRebuyFailed);
    if (!stored)
        return;
    TournamentInfo& info = *stored;
    // Only status 2 counts as a completed rebuy. Any other status is stored and reported as a
    // failure, and the ticket stays unsettled because nothing was booked for it.
    if (playerStatus != 2) {
        info.m_playerStatus = playerStatus;
        PostTournamentMessage(messages::kTournamentBusinessTournamentRebuyFailed, tournamentId);
        return;
    }
    if (!SettleTicket())
        return;
    info.m_playerStatus = playerStatus;
    // A rebuy has its own price and fee, separate from those used at registration.
    m_player.ReducePlxReservedAmount(info.m_rebuyBuyInLocal + info.m_rebuyFeeLocal);
    PostTournamentMessage(messages::kTournamentBusinessTournamentRebuySuccess, tournamentId);
    m_player.RequestBalanceInfo(false, false);
    // The new stack is not in the rebuy answer, so the details are requested, and the flag set
    // next tells OnTournamentInfoSuccess to apply the chips when they arrive.
    RequestTournamentInfo(tournamentId);
    m_detailsAfterRebuyPending = true;
}

// ---- rollback ----

void TournamentBusiness::RequestRollback()
{
    if (m_waitingForRollback.IsActive())
        return;
    // The ticket and type of the current transaction identify what is to be undone; no tournament
    // id is sent.
    ServiceRequest request(appserver::kTournamentRollback);
    request.Add("ticket_id", m_pending.ticketId).Add("request_type", m_pending.requestType);
    Send(request, m_waitingForRollback, "Requesting tournament rollback");
}

void TournamentBusiness::WaitingForRollback()
{
    Poll(appserver::kTournamentRollback, m_waitingForRollback, &TournamentBusiness::TakeRollback);
}

// Any non-zero result means the rollback succeeded. A missing field stays 0 and is reported as an
// error.
void TournamentBusiness::TakeRollback(ServiceAnswer const& answer)
{
    char const* const service = appserver::kTournamentRollback;
    if (Examine(answer, service, "WaitingForRollback", messages::kTournamentBusinessTournamentRollbackFailed)
        != AnswerUse::Fields)
        return;
    AnswerCursor cursor(answer.root, service);
    int32_t result = 0;
    cursor.Read("result", result);
    if (result != 0) {
        // A rolled-back ticket is settled: a late answer of its queue books nothing.
        if (!m_pending.ticketId.empty())
            m_settledTickets.insert(std::to_string(m_pending.requestType) + ":" + m_pending.ticketId);
        PostTournamentMessage(messages::kTournamentBusinessTournamentRollbackOK);
        log.Info("OnTournamentRollbackOK().");
        // Polling ends only after a successful rollback. After an error the transaction may still
        // go through, so its queue position is still followed.
        m_getQueuePos.Stop();
        // Taking back a transaction during a tournament game also ends that game, by way of the
        // normal casino exit.
        if (m_inTournamentGame)
            PostTournamentMessage(messages::kCasinoMenuExitCasino);
    } else {
        PostTournamentMessage(messages::kTournamentBusinessTournamentRollbackError);
        log.Error("OnTournamentRollbackError().");
    }
}

} // namespace common
