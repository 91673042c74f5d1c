#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Seconds since 1970-01-01 UTC.
[[nodiscard]] int64_t WallClockSeconds();

// Makes WallClockSeconds answer `seconds` until called again; a negative
// value restores the real clock.
void SetWallClockForTesting(int64_t seconds);

// The local broken-down time of `seconds`; false when it cannot be had.
bool ToLocalTime(int64_t seconds, std::tm& out);

} // namespace platform
