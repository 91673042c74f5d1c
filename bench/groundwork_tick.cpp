// A live Tick read beside the raw clock call it wraps.
#include "groundwork/core/tick.h"

#include <benchmark/benchmark.h>
#include <time.h>

// Compares three reads: clock_gettime on the monotonic clock, a Tick built with true and updated
// before each read, and a default-built Tick read without Update.
static void RawClockGettime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(RawClockGettime);

static void LiveTickRead(benchmark::State& state)
{
    Tick tick(true);
    for (auto _ : state) {
        tick.Update();
        benchmark::DoNotOptimize(tick.GetValue());
    }
}
BENCHMARK(LiveTickRead);

// Construction sits inside the loop, so its cost is timed too.
static void NonLiveTickRead(benchmark::State& state)
{
    for (auto _ : state) {
        Tick const tick;
        benchmark::DoNotOptimize(tick.GetValue());
    }
}
BENCHMARK(NonLiveTickRead);
