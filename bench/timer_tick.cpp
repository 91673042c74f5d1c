// One scheduler pass over 100 and 1,000 running repeating timers beside a
// plain loop over as many counters and callbacks doing the same countdown.
// The goal is for one CPU: neither side has threads of its own.
#include "timer/alarm/repeatabletimer.h"
#include "timer/alarm/timer.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct At : Tick {
    explicit At(uint32_t value)
        : Tick(value, false)
    {
    }
};

struct Receiver {
    uint64_t fired = 0;
    void Fire() { ++fired; }
};

void SchedulerTick(benchmark::State& state)
{
    timer::Timer::Instance() = timer::Timer();
    Receiver receiver;
    std::vector<std::unique_ptr<timer::RepeatableTimer>> alarms;
    for (int64_t i = 0; i < state.range(0); ++i) {
        alarms.push_back(std::make_unique<timer::RepeatableTimer>());
        alarms.back()->SetNotify(&receiver, &Receiver::Fire, "Receiver::Fire");
        alarms.back()->Start(100 + static_cast<uint32_t>(i % 7), -1);
    }
    uint32_t now = 0;
    for (auto _ : state) {
        now += 10;
        timer::Timer::Instance().Tick(At(now));
    }
    benchmark::DoNotOptimize(receiver.fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    alarms.clear();
    timer::Timer::Instance() = timer::Timer();
}

// The same work without a scheduler: counters counted down in a vector and
// a callback through std::function when one falls due.
void PlainLoop(benchmark::State& state)
{
    Receiver receiver;
    struct Counter {
        uint32_t remaining;
        uint32_t interval;
        std::function<void()> callback;
    };
    std::vector<Counter> counters;
    for (int64_t i = 0; i < state.range(0); ++i) {
        uint32_t const interval = 100 + static_cast<uint32_t>(i % 7);
        counters.push_back({ interval, interval, [&receiver] { receiver.Fire(); } });
    }
    uint32_t const elapsed = 10;
    for (auto _ : state) {
        for (Counter& counter : counters) {
            if (counter.remaining > elapsed) {
                counter.remaining -= elapsed;
                continue;
            }
            counter.callback();
            counter.remaining = counter.remaining + counter.interval - elapsed;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(receiver.fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(SchedulerTick)->Arg(100)->Arg(1000);
BENCHMARK(PlainLoop)->Arg(100)->Arg(1000);
