#pragma once

#include "common/business/freegames/freegameround.h"

#include <cstddef>
#include <string>
#include <vector>

class ParamIO;

namespace common {

// More offers than this in one answer are not read: a player holds a handful,
// and the count comes from outside.
constexpr size_t kMostFreeGameOffers = 1000;

// The offers of a "DEDEVOFreeGames.GetAvailableFreeGames" answer, with the
// show names of the games the game list knows, larger status first. Each
// offer's fields are read through the root's forward cursor, so the answer
// lists them as consecutive groups in a fixed order; missing fields keep
// their defaults.
std::vector<FreeGameRound> ReadFreeGameOffers(ParamIO& answer);

// A "DEDEVOFreeGames.ActivateOffer" answer.
struct OfferActivation {
    int free_game_id { 0 };
    int result { 0 };
    // With result 100 (locked by a player-protection limit): until when, the
    // limit and its period, as received (empty when absent).
    std::vector<std::string> locked;
};
OfferActivation ReadOfferActivation(ParamIO& answer);

} // namespace common
