/*
 * Reads the monotonic clock as wrapping 32-bit milliseconds and sleeps on that same clock. Tests
 * steer both through three atomics: an offset added to each reading, a flag that leaves the offset
 * as the whole reading, and a function called in place of sleeping.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <cerrno>
#include <sched.h>
#include <time.h>

namespace platform {

namespace {
std::atomic<uint32_t> s_offset { 0 };
std::atomic<bool> s_frozen { false };
std::atomic<SleepFunction> s_sleeper { nullptr };
}

uint32_t MonotonicMilliseconds()
{
    if (s_frozen.load(std::memory_order_relaxed))
        return s_offset.load(std::memory_order_relaxed);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t const ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Unsigned addition wraps: 500 ms with offset 4294966296 reads 4294966796, 500 ms before the
    // wrap.
    return static_cast<uint32_t>(ms) + s_offset.load(std::memory_order_relaxed);
}

void SetClockOffsetForTesting(uint32_t offset)
{
    s_offset.store(offset, std::memory_order_relaxed);
}

void SetClockFrozenForTesting(bool frozen)
{
    s_frozen.store(frozen, std::memory_order_relaxed);
}

SleepFunction SetSleepForTesting(SleepFunction sleeper)
{
    return s_sleeper.exchange(sleeper);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    if (SleepFunction const sleeper = s_sleeper.load()) {
        sleeper(milliseconds);
        return;
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec request {};
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    request.tv_sec = milliseconds / 1000;
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // clock_nanosleep leaves the remainder in `request` when a signal cuts it short.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &request) == EINTR) {
    }
}

} // namespace platform
