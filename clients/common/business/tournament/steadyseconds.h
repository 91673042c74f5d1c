#pragma once

#include <cstdint>

namespace common {

// Local seconds since 1970 for countdowns and grace periods: the wall clock
// is read once, at construction, and moved on by whole seconds of the
// monotonic clock, so that a changed system clock neither shortens nor
// stretches what is being counted. Each reading adds the milliseconds since
// the one before, so the 32-bit millisecond counter may wrap in between.
class SteadySeconds {
public:
    SteadySeconds();

    int64_t operator()();

private:
    int64_t m_base { 0 };
    uint32_t m_lastMonotonic { 0 };
    uint64_t m_elapsedMilliseconds { 0 };
};

} // namespace common
