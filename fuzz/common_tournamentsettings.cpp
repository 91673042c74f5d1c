// Settings texts of a tournament listing through every getter that reads them.
#include "common/tournament/tournamentinfo.h"

#include <cstdint>
#include <string>

// Takes the input bytes unchanged as the settings text of one tournament object, calls its getters
// in turn and traps when a result is larger than its source allows.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 4096)
        return 0;
    TournamentInfo info;
    info.m_settings.assign(reinterpret_cast<char const*>(data), size);
    (void)info.HasBetLimits();
    (void)info.GetMinBet();
    (void)info.GetMaxBet();
    (void)info.GetTimeout();
    xmoney denominations[12];
    if (info.GetDenomination(denominations, 12) > 12)
        __builtin_trap();
    // The key is at most the text's own first eight bytes, and c_str() ends it at an embedded
    // zero.
    std::string const key(reinterpret_cast<char const*>(data), size < 8 ? size : 8);
    std::string const value = info.GetSettingsValue(key.c_str());
    if (value.size() > size)
        __builtin_trap();
    return 0;
}
