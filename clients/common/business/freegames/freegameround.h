#pragma once

#include "groundwork/money/xmoney.h"

#include <string>

namespace common {

// One free-game offer: rounds of one game at a set stake that the operator grants.
struct FreeGameRound {
    int free_game_id { 0 };
    int game_id { 0 };
    // The game's show name from the game list; empty when the game is not in it.
    std::string gameName;
    std::string offer_start;
    std::string offer_end;
    int round_count { 0 };
    int rounds_left { 0 };
    // Offer status as sent; the offer list is ordered by it, larger first.
    int status { 1 };
    xmoney denomination {};
    int line_count { 0 };
    int credits_per_line { 0 };
};

} // namespace common
