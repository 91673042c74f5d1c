#pragma once

// What the client fixes of the operator's application servers. A request is
// a parameter document with the delimiter ':' whose root element is the
// service name; a field is the service name, a colon and the field name
// ("DEDEVOTournament.GetTournamentInfo:tournament_id"). The answer is XML of
// the same form, polled until ready or failed; repeated records stand as
// consecutive children in a fixed field order, and an answer whose XML text
// is empty counts as a failed request. A file a service hands back (the
// server module list, the country list) travels as the answer's binary
// attachment, LZSS-compressed; the request carries the CRC-32 of the local
// copy, and an answer without a new copy leaves the local copy in use.
//
// The requests that use these names keep their own field names beside them.

namespace common::appserver {

constexpr char kFieldDelimiter = ':';

// File-map clients.
constexpr char const* kFilemapGetInfo = "DEDEVOFilemap.GetInfo";
// The country list.
constexpr char const* kUserGetCountries = "DEDEVOUser.GetCountries";
// The tournament service.
constexpr char const* kTournamentGetAvailableTournaments = "DEDEVOTournament.GetAvailableTournaments";
constexpr char const* kTournamentGetTournamentInfo = "DEDEVOTournament.GetTournamentInfo";
constexpr char const* kTournamentGetQueuePos = "DEDEVOTournament.GetQueuePos";
constexpr char const* kTournamentCompleteRegistration = "DEDEVOTournament.CompleteRegistration";
constexpr char const* kTournamentCompleteWithdraw = "DEDEVOTournament.CompleteWithdraw";
constexpr char const* kTournamentCompleteRebuy = "DEDEVOTournament.CompleteRebuy";
constexpr char const* kTournamentRollback = "DEDEVOTournament.Rollback";
constexpr char const* kTournamentServerDownTimeout = "DEDEVOTournament.ServerDownTimeout";
constexpr char const* kTournamentGetTournamentResult = "DEDEVOTournament.GetTournamentResult";
constexpr char const* kTournamentGetPlayerNames = "DEDEVOTournament.GetPlayerNames";
// Any answer of a tournament service may carry it: the tournament server is down.
constexpr char const* kTournamentServerDownElement = "serverdown";
// The player-message business.
constexpr char const* kMessengerGetNotewireAccount = "DEDEVOMessenger.GetNotewireAccount";
constexpr char const* kMessengerMessageStatus = "DEDEVOMessenger.MessageStatus";
// Free games.
constexpr char const* kFreeGamesGetAvailableFreeGames = "DEDEVOFreeGames.GetAvailableFreeGames";
constexpr char const* kFreeGamesActivateOffer = "DEDEVOFreeGames.ActivateOffer";
// Dynamic resource strings.
constexpr char const* kUserGetResourceStrings = "DEDEVOUser.GetResourceStrings";

} // namespace common::appserver
