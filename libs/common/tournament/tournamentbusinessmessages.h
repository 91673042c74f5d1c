/*
 * Holds the texts under which tournament events go over the bus, one constant per message and no
 * code. A request's answers share a stem and end in their outcome, such as ".Failed" or
 * ".Success"; plain events have no such ending. Each constant is named after its text with the
 * dots left out, and the list is in alphabetical order. Compare the texts, not the pointers: equal
 * literals in different source files need not share an address.
 */
#pragma once

// The bus names of the tournament business's family ("TournamentBusiness.*"). The
// tournament business of the lobby posts them; they live in this library because
// the game tables hear a tournament's end, cancellation, rebuy and forced leave.

namespace common::messages {

// The constants are pointers to literals with static lifetime, so they can be kept without copying
// and must not be freed.
constexpr char const* kTournamentBusinessAvailableTournamentsFailed = "TournamentBusiness.AvailableTournaments.Failed";
constexpr char const* kTournamentBusinessAvailableTournamentsSuccess
    = "TournamentBusiness.AvailableTournaments.Success";
constexpr char const* kTournamentBusinessPlayerNamesFailed = "TournamentBusiness.PlayerNames.Failed";
constexpr char const* kTournamentBusinessPlayerNamesSuccess = "TournamentBusiness.PlayerNames.Success";
// No outcome follows the stem, so there is no failure twin to listen for.
constexpr char const* kTournamentBusinessQueuePos = "TournamentBusiness.QueuePos";
constexpr char const* kTournamentBusinessTournamentCancelled = "TournamentBusiness.TournamentCancelled";
constexpr char const* kTournamentBusinessTournamentEnded = "TournamentBusiness.TournamentEnded";
constexpr char const* kTournamentBusinessTournamentForceLeave = "TournamentBusiness.TournamentForceLeave";
constexpr char const* kTournamentBusinessTournamentInfoFailed = "TournamentBusiness.TournamentInfo.Failed";
constexpr char const* kTournamentBusinessTournamentInfoSuccess = "TournamentBusiness.TournamentInfo.Success";
constexpr char const* kTournamentBusinessTournamentNoRoundsLeft = "TournamentBusiness.TournamentNoRoundsLeft";
constexpr char const* kTournamentBusinessTournamentOutOfMoney = "TournamentBusiness.TournamentOutOfMoney";
constexpr char const* kTournamentBusinessTournamentRebuyFailed = "TournamentBusiness.TournamentRebuy.Failed";
constexpr char const* kTournamentBusinessTournamentRebuySuccess = "TournamentBusiness.TournamentRebuy.Success";
constexpr char const* kTournamentBusinessTournamentRegistrationFailed
    = "TournamentBusiness.TournamentRegistration.Failed";
constexpr char const* kTournamentBusinessTournamentRegistrationSuccess
    = "TournamentBusiness.TournamentRegistration.Success";
// A third outcome beside Failed and Success. Its text differs from the Failed one, so code that
// compares with that name alone doesn't notice it.
constexpr char const* kTournamentBusinessTournamentRegistrationTooMany
    = "TournamentBusiness.TournamentRegistration.TooMany";
constexpr char const* kTournamentBusinessTournamentResultsFailed = "TournamentBusiness.TournamentResults.Failed";
constexpr char const* kTournamentBusinessTournamentResultsSuccess = "TournamentBusiness.TournamentResults.Success";
// Rollback ends in Error, Failed or OK; unlike the other requests it has no ".Success".
constexpr char const* kTournamentBusinessTournamentRollbackError = "TournamentBusiness.TournamentRollback.Error";
constexpr char const* kTournamentBusinessTournamentRollbackFailed = "TournamentBusiness.TournamentRollback.Failed";
constexpr char const* kTournamentBusinessTournamentRollbackOK = "TournamentBusiness.TournamentRollback.OK";
constexpr char const* kTournamentBusinessTournamentServerDown = "TournamentBusiness.TournamentServerDown";
constexpr char const* kTournamentBusinessTournamentWithdrawFailed = "TournamentBusiness.TournamentWithdraw.Failed";
constexpr char const* kTournamentBusinessTournamentWithdrawSuccess = "TournamentBusiness.TournamentWithdraw.Success";
constexpr char const* kTournamentBusinessUpdatePlayer = "TournamentBusiness.UpdatePlayer";

} // namespace common::messages
