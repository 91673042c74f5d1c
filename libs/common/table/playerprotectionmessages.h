#pragma once

// The bus names of the player session's protection family ("Player.PP.*"). The lobby's
// player session posts them; they live in this library because the game tables hear
// the new session limit and reality check.

namespace common::messages {

constexpr char const* kPlayerPPLimitExceeded = "Player.PP.LimitExceeded";
constexpr char const* kPlayerPPLimitedSelfExclusionAvailable = "Player.PP.LimitedSelfExclusionAvailable";
constexpr char const* kPlayerPPNumSelfExclusions = "Player.PP.NumSelfExclusions";
constexpr char const* kPlayerPPRealityCheckUpdated = "Player.PP.RealityCheckUpdated";
constexpr char const* kPlayerPPRequestFailed = "Player.PP.RequestFailed";
constexpr char const* kPlayerPPSelfExcluded = "Player.PP.SelfExcluded";
constexpr char const* kPlayerPPSessionLimitUpdated = "Player.PP.SessionLimitUpdated";
constexpr char const* kPlayerPPSetNewLimitsFailed = "Player.PP.SetNewLimitsFailed";
constexpr char const* kPlayerPPSetNewRealityCheckFailed = "Player.PP.SetNewRealityCheckFailed";
constexpr char const* kPlayerPPSetNewSessionLimitFailed = "Player.PP.SetNewSessionLimitFailed";
constexpr char const* kPlayerPPSettingsRetrieved = "Player.PP.SettingsRetrieved";
constexpr char const* kPlayerPPSettingsUpdated = "Player.PP.SettingsUpdated";
constexpr char const* kPlayerPPUpdateBetLimits = "Player.PP.UpdateBetLimits";

} // namespace common::messages
