// Registration, withdrawal, rebuy and rollback of the tournament service.
#include "common/business/appserverservices.h"
#include "common/business/tournament/answercursor.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/business/tournament/tournamentwire.h"
#include "common/config/configmainxrs.h"
#include "common/player/player.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/message.h"
#include "xml/paramio/paramio.h"

namespace common {

namespace {

    ox::log::Log const log("common.tournament");

    constexpr uint32_t kQueuePollInterval = 1500;

    std::string Key(char const* service, char const* field) { return std::string(service) + ":" + field; }
    void Post(char const* name) { PostTournamentMessage(name, {}); }
    void Post(char const* name, int64_t value) { PostTournamentMessage(name, { std::to_string(value) }); }

} // namespace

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

bool TournamentBusiness::TryCancelRequest()
{
    RequestRollback();
    return true;
}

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
    Post("TournamentBusiness.TournamentRegistration.Failed");
}

void TournamentBusiness::OnTournamentWithdrawFailed(Arguments const& /*arguments*/)
{
    Post("TournamentBusiness.TournamentWithdraw.Failed");
}

void TournamentBusiness::OnTournamentRebuyFailed(Arguments const& /*arguments*/)
{
    Post("TournamentBusiness.TournamentRebuy.Failed");
}

void TournamentBusiness::OnTournamentRegistrationTooMany(Arguments const& /*arguments*/)
{
    Post("TournamentBusiness.TournamentRegistration.TooMany");
}

void TournamentBusiness::ShowLockMessage(Arguments const& arguments, bool forRebuy)
{
    std::vector<std::string> values { "PPLimitExceededOnTournament" };
    auto argument = arguments.begin();
    for (int i = 0; i < 2 && argument != arguments.end(); ++i, ++argument)
        values.push_back(*argument);
    PostTournamentMessage("GameExecuter.GameLoadFailed", values);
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
    if (!m_lockMessageShown)
        return;
    if (m_lockForRebuy && m_inTournamentGame) {
        Post("CasinoMenu.ExitCasino");
        m_showTournamentViewAfterGame = true;
        m_inTournamentGame = false;
        m_currentTournament = 0;
    } else {
        Post("TournamentView.RequestFailedDialog.Closed");
    }
    m_lockForRebuy = false;
    m_lockMessageShown = false;
}

void TournamentBusiness::OnTournamentInfoSuccess(Arguments const& arguments)
{
    int32_t id = 0;
    if (!msgcoord::Message::GetArgument(id, arguments, 0) || id != m_currentTournament
        || !m_detailsAfterRebuyPending)
        return;
    auto const stored = m_tournaments.find(m_currentTournament);
    if (stored != m_tournaments.end()) {
        TournamentInfo& info = stored->second;
        xmoney const chips = info.m_ownChips;
        info.MovePlayerInStandings(chips);
        PostTournamentMessage("LobbyGameInterface.UpdateLobbyBalance", { chips.ToString(-1, -1, xmoney::ROUND_TRUNCATE) });
        if (info.m_end >= GetServerTime())
            m_reconnectedGame = false;
    }
    m_detailsAfterRebuyPending = false;
}

// ---- queue position ----

void TournamentBusiness::GetQueuePos()
{
    if (m_waitingForQueuePos.IsActive())
        return;
    char const* const service = appserver::kTournamentGetQueuePos;
    ParamIO request(":");
    request.write(Key(service, "tournament_id").c_str(), m_pending.tournamentId);
    request.write(Key(service, "cust_id").c_str(), m_player.GetId());
    request.write(Key(service, "ticket_id").c_str(), m_pending.ticketId);
    request.write(Key(service, "request_type").c_str(), m_pending.requestType);
    Send(request, m_waitingForQueuePos, "Requesting tournament get queue position");
}

void TournamentBusiness::WaitingForQueuePos()
{
    char const* const service = appserver::kTournamentGetQueuePos;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForQueuePos, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        m_getQueuePos.Stop();
        return;
    default:
        break;
    }
    TakeQueuePos(answer, hasXml);
}

void TournamentBusiness::TakeQueuePos(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentGetQueuePos;
    if (!hasXml) {
        log.Error("WaitingForQueuePos(): No XML in answer.");
        Post("TournamentBusiness.TournamentRegistration.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service)) {
        m_pending.requestType = -1;
        m_getQueuePos.Stop();
        return;
    }
    AnswerCursor cursor(answer, service);
    int32_t id = 0;
    if (!cursor.Read("tournament_id", id)) {
        log.Error("WaitingForQueuePos(): Failed to retrieve tournament id.");
        Post("TournamentBusiness.TournamentRegistration.Failed");
        return;
    }
    if (m_tournaments.find(id) == m_tournaments.end()) {
        log.Error("WaitingForQueuePos(): Tournament not found.");
        Post("TournamentBusiness.TournamentRegistration.Failed", id);
        m_getQueuePos.Stop();
        return;
    }
    int32_t queuePos = 0;
    cursor.Read("queue_pos", queuePos);
    if (queuePos > 0) {
        Post("TournamentBusiness.QueuePos", queuePos);
        return;
    }
    m_getQueuePos.Stop();
    int32_t requestType = 0;
    int32_t playerStatus = 0;
    int32_t playerId = 0;
    cursor.Read("request_type", requestType);
    cursor.Read("player_status", playerStatus);
    cursor.Read("player_id", playerId);
    bool const backOffice = ConfigMainXrs::Instance().IsPLXClient();
    if (queuePos < 0) {
        switch (requestType) {
        case 0:
            Post("TournamentBusiness.TournamentRegistration.Failed", id);
            break;
        case 1:
            Post("TournamentBusiness.TournamentRebuy.Failed", id);
            break;
        case 2:
            Post("TournamentBusiness.TournamentWithdraw.Failed", id);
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
        if (playerStatus == 1)
            Post("TournamentBusiness.TournamentWithdraw.Failed", id);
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

void TournamentBusiness::SendComplete(char const* service, timer::RepeatableTimer& alarm, int32_t tournamentId,
    char const* refusal, char const* failure)
{
    if (alarm.IsActive())
        return;
    ParamIO request(":");
    request.write(Key(service, "tournament_id").c_str(), tournamentId);
    request.write(Key(service, "cust_id").c_str(), m_player.GetId());
    if (!Send(request, alarm, refusal))
        Post(failure);
}

void TournamentBusiness::HandleRegistrationTransaction(int32_t tournamentId)
{
    SendComplete(appserver::kTournamentCompleteRegistration, m_waitingForRegistrationDone, tournamentId,
        "Requesting tournament registration", "TournamentBusiness.TournamentRegistration.Failed");
}

void TournamentBusiness::HandleWithdrawTransaction(int32_t tournamentId)
{
    SendComplete(appserver::kTournamentCompleteWithdraw, m_waitingForWithdrawDone, tournamentId,
        "Requesting tournament withdraw", "TournamentBusiness.TournamentWithdraw.Failed");
}

void TournamentBusiness::HandleRebuyTransaction(int32_t tournamentId)
{
    SendComplete(appserver::kTournamentCompleteRebuy, m_waitingForRebuyDone, tournamentId,
        "Requesting tournament rebuy", "TournamentBusiness.TournamentRebuy.Failed");
}

void TournamentBusiness::WaitingForRegistrationDone()
{
    char const* const service = appserver::kTournamentCompleteRegistration;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForRegistrationDone, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        return;
    default:
        break;
    }
    TakeRegistrationDone(answer, hasXml);
}

void TournamentBusiness::TakeRegistrationDone(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentCompleteRegistration;
    if (!hasXml) {
        log.Error("WaitingForRegistrationDone(): No XML in answer.");
        Post("TournamentBusiness.TournamentRegistration.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service))
        return;
    AnswerCursor cursor(answer, service);
    int32_t id = 0;
    if (!cursor.Read("tournament_id", id)) {
        log.Error("WaitingForRegistrationDone(): Failed to retrieve tournament id.");
        Post("TournamentBusiness.TournamentRegistration.Failed");
        return;
    }
    auto const stored = m_tournaments.find(id);
    if (stored == m_tournaments.end()) {
        log.Error("WaitingForRegistrationDone(): Tournament not found.");
        Post("TournamentBusiness.TournamentRegistration.Failed", id);
        return;
    }
    int32_t playerStatus = 0;
    int32_t playerId = 0;
    cursor.Read("player_status", playerStatus);
    cursor.Read("player_id", playerId);
    FinishTournamentRegistration(id, playerStatus, playerId);
}

void TournamentBusiness::WaitingForWithdrawDone()
{
    char const* const service = appserver::kTournamentCompleteWithdraw;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForWithdrawDone, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        return;
    default:
        break;
    }
    TakeWithdrawDone(answer, hasXml);
}

void TournamentBusiness::TakeWithdrawDone(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentCompleteWithdraw;
    if (!hasXml) {
        log.Error("WaitingForWithdrawDone(): No XML in answer.");
        Post("TournamentBusiness.TournamentWithdraw.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service))
        return;
    AnswerCursor cursor(answer, service);
    int32_t id = 0;
    if (!cursor.Read("tournament_id", id)) {
        log.Error("WaitingForWithdrawDone(): Failed to retrieve tournament id.");
        Post("TournamentBusiness.TournamentWithdraw.Failed");
        return;
    }
    int32_t playerStatus = 0;
    cursor.Read("player_status", playerStatus);
    FinishTournamentWithdraw(id, playerStatus);
}

void TournamentBusiness::WaitingForRebuyDone()
{
    char const* const service = appserver::kTournamentCompleteRebuy;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForRebuyDone, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        return;
    default:
        break;
    }
    TakeRebuyDone(answer, hasXml);
}

void TournamentBusiness::TakeRebuyDone(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentCompleteRebuy;
    if (!hasXml) {
        log.Error("WaitingForRebuyDone(): No XML in answer.");
        Post("TournamentBusiness.TournamentRebuy.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service))
        return;
    AnswerCursor cursor(answer, service);
    int32_t id = 0;
    if (!cursor.Read("tournament_id", id)) {
        log.Error("WaitingForRebuyDone(): Failed to retrieve tournament id.");
        Post("TournamentBusiness.TournamentRebuy.Failed");
        return;
    }
    int32_t playerStatus = 0;
    cursor.Read("player_status", playerStatus);
    FinishTournamentRebuy(id, playerStatus);
}

// ---- bookkeeping ----

bool TournamentBusiness::SettleTicket()
{
    // Without a ticket there is nothing to tell two answers apart by.
    if (m_pending.ticketId.empty())
        return true;
    if (!m_settledTickets.insert(std::to_string(m_pending.requestType) + ":" + m_pending.ticketId).second) {
        log.Warning("The ticket is already settled; the repeated answer books nothing.");
        return false;
    }
    return true;
}

void TournamentBusiness::FinishTournamentRegistration(int32_t tournamentId, int32_t playerStatus, int32_t playerId)
{
    auto const stored = m_tournaments.find(tournamentId);
    if (stored == m_tournaments.end()) {
        log.Error("FinishTournamentRegistration(): Tournament not found.");
        Post("TournamentBusiness.TournamentRegistration.Failed", tournamentId);
        return;
    }
    if (!SettleTicket())
        return;
    TournamentInfo& info = stored->second;
    info.m_playerStatus = playerStatus;
    info.m_playerId = playerId;
    info.m_ownPosition = -1;
    info.AddResult(playerId, info.m_minimumRounds != 0 ? xmoney(-1) : info.m_startChips, 0);
    info.SetPlayerName(playerId, m_player.GetNickname().c_str());
    info.m_qualified = false;
    m_player.ReducePlxReservedAmount(info.m_buyInLocal + info.m_feeLocal);
    Post("TournamentBusiness.TournamentRegistration.Success", tournamentId);
    Post("TournamentBusiness.TournamentResults.Success", tournamentId);
    m_player.RequestBalanceInfo(false, false);
}

void TournamentBusiness::FinishTournamentWithdraw(int32_t tournamentId, int32_t playerStatus)
{
    auto const stored = m_tournaments.find(tournamentId);
    if (stored == m_tournaments.end()) {
        log.Error("FinishTournamentWithdraw(): Tournament not found.");
        Post("TournamentBusiness.TournamentWithdraw.Failed", tournamentId);
        return;
    }
    if (!SettleTicket())
        return;
    TournamentInfo& info = stored->second;
    info.m_playerStatus = playerStatus;
    info.RemovePlayer(info.m_playerId);
    m_player.ReducePlxReservedAmount(xmoney(0) - (info.m_buyInLocal + info.m_feeLocal));
    Post("TournamentBusiness.TournamentWithdraw.Success", tournamentId);
    Post("TournamentBusiness.TournamentResults.Success", tournamentId);
    m_player.RequestBalanceInfo(false, false);
}

void TournamentBusiness::FinishTournamentRebuy(int32_t tournamentId, int32_t playerStatus)
{
    auto const stored = m_tournaments.find(tournamentId);
    if (stored == m_tournaments.end()) {
        log.Error("FinishTournamentRebuy(): Tournament not found.");
        Post("TournamentBusiness.TournamentRebuy.Failed", tournamentId);
        return;
    }
    TournamentInfo& info = stored->second;
    if (playerStatus != 2) {
        info.m_playerStatus = playerStatus;
        Post("TournamentBusiness.TournamentRebuy.Failed", tournamentId);
        return;
    }
    if (!SettleTicket())
        return;
    info.m_playerStatus = playerStatus;
    m_player.ReducePlxReservedAmount(info.m_rebuyBuyInLocal + info.m_rebuyFeeLocal);
    Post("TournamentBusiness.TournamentRebuy.Success", tournamentId);
    m_player.RequestBalanceInfo(false, false);
    RequestTournamentInfo(tournamentId);
    m_detailsAfterRebuyPending = true;
}

// ---- rollback ----

void TournamentBusiness::RequestRollback()
{
    if (m_waitingForRollback.IsActive())
        return;
    char const* const service = appserver::kTournamentRollback;
    ParamIO request(":");
    request.write(Key(service, "ticket_id").c_str(), m_pending.ticketId);
    request.write(Key(service, "request_type").c_str(), m_pending.requestType);
    Send(request, m_waitingForRollback, "Requesting tournament rollback");
}

void TournamentBusiness::WaitingForRollback()
{
    char const* const service = appserver::kTournamentRollback;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForRollback, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        return;
    default:
        break;
    }
    TakeRollback(answer, hasXml);
}

void TournamentBusiness::TakeRollback(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentRollback;
    if (!hasXml) {
        log.Error("WaitingForRollback(): No XML in answer.");
        Post("TournamentBusiness.TournamentRollback.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service))
        return;
    AnswerCursor cursor(answer, service);
    int32_t result = 0;
    cursor.Read("result", result);
    if (result != 0) {
        // A rolled-back ticket is settled: a late answer of its queue books nothing.
        if (!m_pending.ticketId.empty())
            m_settledTickets.insert(std::to_string(m_pending.requestType) + ":" + m_pending.ticketId);
        Post("TournamentBusiness.TournamentRollback.OK");
        log.Info("OnTournamentRollbackOK().");
        m_getQueuePos.Stop();
        if (m_inTournamentGame)
            Post("CasinoMenu.ExitCasino");
    } else {
        Post("TournamentBusiness.TournamentRollback.Error");
        log.Error("OnTournamentRollbackError().");
    }
}

} // namespace common
