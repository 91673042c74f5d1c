// Tournament service answers as they come from the application server: the
// first byte picks the service, the rest is the raw XML. The service holds a
// few tournaments first, so that details, results and names reach a record.
#include "common/business/gamelist/gamelist.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "groundwork/core/globals.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

char const* const kServices[] = {
    "DEDEVOTournament.GetAvailableTournaments",
    "DEDEVOTournament.GetTournamentInfo",
    "DEDEVOTournament.GetTournamentResult",
    "DEDEVOTournament.GetPlayerNames",
    "DEDEVOTournament.GetQueuePos",
    "DEDEVOTournament.CompleteRegistration",
    "DEDEVOTournament.Rollback",
    "DEDEVOTournament.ServerDownTimeout",
};

char const kSeedList[] = "<DEDEVOTournament.GetAvailableTournaments><count>2</count>"
                         "<tournament_id>1</tournament_id><game_short_name>POKER</game_short_name>"
                         "<player_status>1</player_status><player_id>900</player_id><prizecount>0</prizecount>"
                         "<tournament_id>2</tournament_id><tournament_status>3</tournament_status>"
                         "<minrounds>5</minrounds><prizecount>0</prizecount>"
                         "</DEDEVOTournament.GetAvailableTournaments>";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    static common::TournamentBusiness& business = common::TournamentBusiness::Instance();
    business.TakeAnswer(kServices[0], kSeedList);
    std::string const xml(reinterpret_cast<char const*>(data + 1), size - 1);
    business.TakeAnswer(kServices[data[0] % std::size(kServices)], xml);
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
