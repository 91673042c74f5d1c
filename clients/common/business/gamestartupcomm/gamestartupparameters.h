#pragma once

#include "groundwork/money/xmoney.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

// What the game-starting code of the main program wants of a new table,
// filled by that code. The handshakes read the fields up to the tournament
// id; the meaning of the values that only travel in "Tbl" is the game
// module's.
class GameStartupParameters {
public:
    GameStartupParameters() = default;
    GameStartupParameters(GameStartupParameters const&) = default;
    GameStartupParameters& operator=(GameStartupParameters const&) = default;
    virtual ~GameStartupParameters() = default;

    int32_t gameId { 0 };
    int32_t tableMode { 7 };
    int32_t tblValue1 { 0 }; // value 1 of "Tbl"
    int32_t startAtTableId { 0 };
    int32_t tblValue2 { 0 }; // value 2 of "Tbl"
    int32_t tournamentMultiPlayer { 0 }; // a flag
    std::array<int32_t, 8> tableParameters {};
    std::array<xmoney, 2> betLimits {};
    int32_t tblValue14 { 0 }; // value 14 of "Tbl"
    int32_t tournamentId { 0 };

    // Carried for the game-starting code; no handshake reads them.
    int32_t extraValue { 0 };
    std::vector<std::string> texts;
    std::vector<int32_t> values;
    xmoney amount;
};

} // namespace common
