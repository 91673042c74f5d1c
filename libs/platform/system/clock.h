#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock that never steps back, cut to 32 bits so
// that it wraps like the tick counter the rest of the system was written for.
[[nodiscard]] uint32_t MonotonicMilliseconds();

// Shifts every later reading of MonotonicMilliseconds by `offset` (modulo
// 2^32), so tests can place the clock just before the 2^32 wrap.
void SetClockOffsetForTesting(uint32_t offset);

// Test hook: while frozen, MonotonicMilliseconds reads the offset alone, so a
// test that moves the clock by hand sees no real time slip in between, however
// long a pass takes on a loaded machine.
void SetClockFrozenForTesting(bool frozen);

// Blocks the calling thread for at least `milliseconds`; 0 yields the rest of
// the time slice.
void SleepMilliseconds(uint32_t milliseconds);

// Test hook: while a function is set, SleepMilliseconds calls it instead of
// sleeping, so tests can see every sleep and move a fake clock instead of
// waiting. Returns the function it replaces; null restores real sleeping.
using SleepFunction = void (*)(uint32_t milliseconds);
SleepFunction SetSleepForTesting(SleepFunction sleeper);

} // namespace platform
