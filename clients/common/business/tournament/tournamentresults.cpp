// Results and player names of the tournament service.
#include "common/business/appserverservices.h"
#include "common/business/tournament/answercursor.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/business/tournament/tournamentwire.h"
#include "common/player/player.h"
#include "groundwork/log/log.h"
#include "xml/paramio/paramio.h"

namespace common {

namespace {

    ox::log::Log const log("common.tournament");

    std::string Key(char const* service, char const* field) { return std::string(service) + ":" + field; }
    void Post(char const* name) { PostTournamentMessage(name, {}); }
    void Post(char const* name, int64_t value) { PostTournamentMessage(name, { std::to_string(value) }); }

} // namespace

bool TournamentBusiness::RequestTournamentResults(int32_t tournamentId)
{
    if (m_waitingForTournamentResults.IsActive())
        return true;
    char const* const service = appserver::kTournamentGetTournamentResult;
    ParamIO request(":");
    request.write(Key(service, "tournament_id").c_str(), tournamentId);
    return Send(request, m_waitingForTournamentResults, "Requesting tournament results");
}

void TournamentBusiness::UpdateRankings() { RequestTournamentResults(m_currentTournament); }

void TournamentBusiness::WaitingForTournamentResults()
{
    char const* const service = appserver::kTournamentGetTournamentResult;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForTournamentResults, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        return;
    default:
        break;
    }
    TakeTournamentResults(answer, hasXml);
}

void TournamentBusiness::TakeTournamentResults(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentGetTournamentResult;
    if (!hasXml) {
        log.Error("WaitingForTournamentResults(): No XML in answer.");
        Post("TournamentBusiness.TournamentResults.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service))
        return;
    AnswerCursor cursor(answer, service);
    int32_t id = 0;
    if (!cursor.Read("tournament_id", id)) {
        log.Error("WaitingForTournamentResults(): Failed to retrieve tournament id.");
        Post("TournamentBusiness.TournamentResults.Failed");
        return;
    }
    auto const stored = m_tournaments.find(id);
    if (stored == m_tournaments.end()) {
        log.Error("WaitingForTournamentResults(): Tournament not found.");
        Post("TournamentBusiness.TournamentResults.Failed", id);
        return;
    }
    int32_t count = 0;
    cursor.Read("count", count);
    if (count < 0 || count > kMaxRecords) {
        log.Error("WaitingForTournamentResults(): count %d refused.", count);
        Post("TournamentBusiness.TournamentResults.Failed", id);
        return;
    }
    std::string text;
    cursor.Read("player_result", text);
    std::vector<TournamentResult> const results = ParseResultText(text, count);

    TournamentInfo& info = stored->second;
    info.ClearResults();
    xmoney ownChips(0);
    bool ownFound = false;
    for (auto const& result : results) {
        if (info.m_playerId != 0 && info.m_playerId == result.playerId) {
            ownChips = result.chips;
            ownFound = true;
            info.SetFinalPosition(result.finalPosition);
            if (info.m_playerStatus == -1 || info.m_playerStatus == 3)
                continue;
        }
        info.SetPlayerFinalPosition(result.playerId, result.finalPosition);
        info.AddResult(result.playerId, result.chips, 0);
        info.SetPlayerWinAmount(result.playerId, result.firstWin, result.secondWin);
    }
    if (!ownFound && (info.m_playerStatus == 2 || info.m_playerStatus == 1)) {
        info.m_ownPosition = -1;
        info.AddResult(info.m_playerId, xmoney(-1), 0);
        info.SetPlayerName(info.m_playerId, m_player.GetNickname().c_str());
    }
    if (info.m_playerId != 0 && info.m_ownChips != ownChips && info.m_ownChips != xmoney(-1)
        && info.m_playerStatus != -1 && info.m_playerStatus != 3) {
        xmoney const chips = info.m_ownChips;
        info.MovePlayerInStandings(chips);
    }
    if (info.m_status == 3)
        info.SetFinalResults();
    Post("TournamentBusiness.TournamentResults.Success", id);
}

bool TournamentBusiness::RequestPlayerNames(int32_t tournamentId, std::vector<int32_t> playerIds)
{
    if (m_waitingForPlayerNames.IsActive())
        return true;
    char const* const service = appserver::kTournamentGetPlayerNames;
    ParamIO request(":");
    request.write(Key(service, "tournament_id").c_str(), tournamentId);
    request.write(Key(service, "count").c_str(), playerIds.size());
    for (size_t i = 0; i < playerIds.size(); ++i)
        request.write(Key(service, ("player_id" + std::to_string(i)).c_str()).c_str(), playerIds[i]);
    return Send(request, m_waitingForPlayerNames, "Requesting player names");
}

void TournamentBusiness::WaitingForPlayerNames()
{
    char const* const service = appserver::kTournamentGetPlayerNames;
    ParamIO answer(":");
    bool hasXml = false;
    switch (Poll(service, m_waitingForPlayerNames, answer, hasXml)) {
    case 0:
        return;
    case 2:
        m_serverDown = true;
        PostServerDown();
        return;
    default:
        break;
    }
    TakePlayerNames(answer, hasXml);
}

void TournamentBusiness::TakePlayerNames(ParamIO& answer, bool hasXml)
{
    char const* const service = appserver::kTournamentGetPlayerNames;
    if (!hasXml) {
        log.Error("WaitingForPlayerNames(): No XML in answer.");
        Post("TournamentBusiness.PlayerNames.Failed");
        return;
    }
    if (CheckTournamentServerDown(answer, service))
        return;
    AnswerCursor cursor(answer, service);
    int32_t id = 0;
    if (!cursor.Read("tournament_id", id)) {
        log.Error("WaitingForPlayerNames(): Failed to retrieve tournament id.");
        Post("TournamentBusiness.PlayerNames.Failed");
        return;
    }
    int64_t count = 0;
    cursor.Read("count", count);
    auto const stored = m_tournaments.find(id);
    if (stored == m_tournaments.end()) {
        log.Error("WaitingForPlayerNames(): Tournament not found.");
        Post("TournamentBusiness.PlayerNames.Failed", id);
        return;
    }
    if (count < 0 || count > kMaxRecords) {
        log.Error("WaitingForPlayerNames(): count %lld refused.", static_cast<long long>(count));
        Post("TournamentBusiness.PlayerNames.Failed", id);
        return;
    }
    // Pairs are applied as read; a count beyond them reads what is there.
    for (int64_t i = 0; i < count; ++i) {
        int32_t playerId = 0;
        std::string name;
        if (!cursor.Read("player_id", playerId) || !cursor.Read("player_name", name))
            break;
        stored->second.SetPlayerName(playerId, name.c_str());
    }
    Post("TournamentBusiness.PlayerNames.Success", id);
}

} // namespace common
