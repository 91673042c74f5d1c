#pragma once

#include "groundwork/core/globals.h"
#include "groundwork/core/globalsscope.h"
#include "platform/system/clock.h"

#include <cstdint>

// Creates the globals and this thread's block the way a host program does,
// and takes them down again in the host's order.
class HostGlobals {
public:
    explicit HostGlobals(bool pools = true)
        : m_pools(pools)
    {
    }

    SThreadGlobals& Block() { return *xThreadLocalData_Get(); }

private:
    // Chosen before the globals are made, and back to the default after
    // they went.
    struct Pools {
        explicit Pools(bool pools) { SetUsingObjectPools(pools); }
        ~Pools() { SetUsingObjectPools(true); }
    };

    Pools m_pools;
    GlobalsScope m_globals;
};

// A worker thread's foundation block for the scope's life, as CThread gives
// its workers.
class ThreadBlockScope {
public:
    ThreadBlockScope() { xThreadLocalData_LocalInit(); }
    ~ThreadBlockScope() { xThreadLocalData_LocalExit(); }
    ThreadBlockScope(ThreadBlockScope const&) = delete;
    ThreadBlockScope& operator=(ThreadBlockScope const&) = delete;
};

// Moves the millisecond clock by hand: it starts at `start` and moves only by
// Advance, give or take the real time the test itself takes (microseconds, or
// tens of milliseconds on a loaded machine under the sanitizers). After
// Freeze no real time passes on it at all: for tests that check a time limit
// to the millisecond. Loops that wait on the clock with a real sleep never end
// while it is frozen.
class FakeClock {
public:
    explicit FakeClock(uint32_t start = 1000000u)
    {
        platform::SetClockOffsetForTesting(0);
        m_offset = start - platform::MonotonicMilliseconds();
        platform::SetClockOffsetForTesting(m_offset);
    }
    ~FakeClock()
    {
        platform::SetClockFrozenForTesting(false);
        platform::SetClockOffsetForTesting(0);
    }
    FakeClock(FakeClock const&) = delete;
    FakeClock& operator=(FakeClock const&) = delete;

    // Stops the clock where it reads now.
    void Freeze()
    {
        m_offset = platform::MonotonicMilliseconds();
        platform::SetClockOffsetForTesting(m_offset);
        platform::SetClockFrozenForTesting(true);
    }

    void Advance(uint32_t ms)
    {
        m_offset += ms;
        platform::SetClockOffsetForTesting(m_offset);
    }

private:
    uint32_t m_offset { 0 };
};
