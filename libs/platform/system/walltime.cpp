/*
 * Reads the wall clock through an override that tests can set, and breaks seconds down into local
 * time.
 */
#include "platform/system/walltime.h"

#include <atomic>
#include <time.h>

namespace platform {

namespace {
    // Negative means that no time is fixed; 0 is a valid fixed time.
    std::atomic<int64_t> s_fixed { -1 };
}

int64_t WallClockSeconds()
{
    int64_t const fixed = s_fixed.load(std::memory_order_relaxed);
    if (fixed >= 0)
        return fixed;
    return static_cast<int64_t>(time(nullptr));
}

void SetWallClockForTesting(int64_t seconds) { s_fixed.store(seconds, std::memory_order_relaxed); }

bool ToLocalTime(int64_t seconds, std::tm& out)
{
    time_t const value = static_cast<time_t>(seconds);
    return localtime_r(&value, &out) != nullptr;
}

} // namespace platform
