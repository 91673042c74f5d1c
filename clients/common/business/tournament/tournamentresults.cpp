// Results and player names of the tournament service.
#include "common/business/appserverservices.h"
#include "common/business/tournament/answercursor.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/business/tournament/tournamentwire.h"
#include "common/player/player.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/log/log.h"
#include "xml/paramio/paramio.h"

namespace common {

namespace {

    // Fetches tournament results and player names and merges them into the stored TournamentInfo.
    // For both, a Request method sends the service request with its own waiting timer, a
    // WaitingFor method polls with that timer, and a Take method checks the answer, applies it and
    // posts success or failure. The info panel reads the stored data on its next redraw. One
    // request of each kind can be under way at a time.
    ox::log::Log const log("common.tournament");

} // namespace

// Returns true while an earlier request is waiting, even if that one was for another tournament;
// the new id is then not sent.
bool TournamentBusiness::RequestTournamentResults(int32_t tournamentId)
{
    if (m_waitingForTournamentResults.IsActive())
        return true;
    ServiceRequest request(appserver::kTournamentGetTournamentResult);
    request.Add("tournament_id", tournamentId);
    return Send(request, m_waitingForTournamentResults, "Requesting tournament results");
}

void TournamentBusiness::UpdateRankings() { RequestTournamentResults(m_currentTournament); }

void TournamentBusiness::WaitingForTournamentResults()
{
    Poll(appserver::kTournamentGetTournamentResult, m_waitingForTournamentResults,
        &TournamentBusiness::TakeTournamentResults);
}

void TournamentBusiness::TakeTournamentResults(ServiceAnswer const& answer)
{
    AnswerSteps const steps { appserver::kTournamentGetTournamentResult, "WaitingForTournamentResults",
        messages::kTournamentBusinessTournamentResultsFailed };
    AnswerCursor cursor(answer.root, steps.service);
    int32_t id = 0;
    if (!ReadTournamentAnswer(answer, steps, cursor, id))
        return;
    TournamentInfo* const stored = StoredOrFail(id, steps.step, steps.failure);
    if (!stored)
        return;
    int32_t count = 0;
    cursor.Read("count", count);
    // A missing count stays 0 and is accepted. A negative or too large one is refused here, before
    // ClearResults, so the standings already stored survive a bad answer.
    if (count < 0 || count > kMaxRecords) {
        log.Error("WaitingForTournamentResults(): count %d refused.", count);
        PostTournamentMessage(steps.failure, id);
        return;
    }
    std::string text;
    cursor.Read("player_result", text);
    std::vector<TournamentResult> const results = ParseResultText(text, count);

    TournamentInfo& info = *stored;
    info.ClearResults();
    // Stays 0 when the answer has no row for the own player; ownFound tells that case from a real
    // stack of 0.
    xmoney ownChips(0);
    bool ownFound = false;
    for (auto const& result : results) {
        // An own id of 0 means no player is known yet, so it must not match a row.
        if (info.m_playerId != 0 && info.m_playerId == result.playerId) {
            ownChips = result.chips;
            ownFound = true;
            info.SetFinalPosition(result.finalPosition);
            // With these statuses the final position is still recorded, but the own row stays out
            // of the standings.
            if (info.m_playerStatus == -1 || info.m_playerStatus == 3)
                continue;
        }
        info.SetPlayerFinalPosition(result.playerId, result.finalPosition);
        info.AddResult(result.playerId, result.chips, 0);
        info.SetPlayerWinAmount(result.playerId, result.firstWin, result.secondWin);
    }
    // An own player with status 1 or 2 who is absent from the answer gets a row all the same, with
    // chips of -1, which the panel shows as a dash, and no position.
    if (!ownFound && (info.m_playerStatus == 2 || info.m_playerStatus == 1)) {
        info.m_ownPosition = -1;
        info.AddResult(info.m_playerId, xmoney(-1), 0);
        info.SetPlayerName(info.m_playerId, m_player.GetNickname().c_str());
    }
    // The stack kept in m_ownChips wins over the one in the answer. If the answer says 900 and
    // m_ownChips is 1000, the own row is moved to where 1000 belongs. A stored -1 is no real stack
    // and moves nothing.
    if (info.m_playerId != 0 && info.m_ownChips != ownChips && info.m_ownChips != xmoney(-1)
        && info.m_playerStatus != -1 && info.m_playerStatus != 3) {
        xmoney const chips = info.m_ownChips;
        info.MovePlayerInStandings(chips);
    }
    // Done last, so that the final results are set on standings that already hold the corrected
    // own row.
    if (info.m_status == 3)
        info.SetFinalResults();
    PostTournamentMessage(messages::kTournamentBusinessTournamentResultsSuccess, id);
}

bool TournamentBusiness::RequestPlayerNames(int32_t tournamentId, std::vector<int32_t> playerIds)
{
    // The ids of this call are dropped while another request waits. UpdateStandings gathers its
    // unnamed rows anew at each redraw of the full panel, so they are asked for again later.
    if (m_waitingForPlayerNames.IsActive())
        return true;
    ServiceRequest request(appserver::kTournamentGetPlayerNames);
    // The ids follow as numbered fields: two players give count 2, player_id0 and player_id1.
    request.Add("tournament_id", tournamentId).Add("count", playerIds.size());
    for (size_t i = 0; i < playerIds.size(); ++i)
        request.Add(("player_id" + std::to_string(i)).c_str(), playerIds[i]);
    return Send(request, m_waitingForPlayerNames, "Requesting player names");
}

void TournamentBusiness::WaitingForPlayerNames()
{
    Poll(appserver::kTournamentGetPlayerNames, m_waitingForPlayerNames, &TournamentBusiness::TakePlayerNames);
}

void TournamentBusiness::TakePlayerNames(ServiceAnswer const& answer)
{
    AnswerSteps const steps { appserver::kTournamentGetPlayerNames, "WaitingForPlayerNames",
        messages::kTournamentBusinessPlayerNamesFailed };
    AnswerCursor cursor(answer.root, steps.service);
    int32_t id = 0;
    if (!ReadTournamentAnswer(answer, steps, cursor, id))
        return;
    int64_t count = 0;
    cursor.Read("count", count);
    TournamentInfo* const stored = StoredOrFail(id, steps.step, steps.failure);
    if (!stored)
        return;
    if (count < 0 || count > kMaxRecords) {
        log.Error("WaitingForPlayerNames(): count %lld refused.", static_cast<long long>(count));
        PostTournamentMessage(steps.failure, id);
        return;
    }
    // Pairs are applied as read; a count beyond them reads what is there.
    for (int64_t i = 0; i < count; ++i) {
        int32_t playerId = 0;
        std::string name;
        // Stops at the first incomplete pair, so an id without a name changes nothing. With a
        // count of 5 but only 3 pairs, three names are stored and success is still posted.
        if (!cursor.Read("player_id", playerId) || !cursor.Read("player_name", name))
            break;
        stored->SetPlayerName(playerId, name.c_str());
    }
    PostTournamentMessage(messages::kTournamentBusinessPlayerNamesSuccess, id);
}

} // namespace common
