// Lists built and dropped every frame: CLList with the per-thread node pool
// switched on and off, beside std::list doing the same work. Each run
// reports the heap allocations per frame in steady state.
#include "groundwork/container/llist.h"
#include "groundwork/core/globals.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <list>

namespace {

std::atomic<uint64_t> s_allocations { 0 };

} // namespace

// Counts every malloc of the process (operator new included); left out under
// AddressSanitizer, which owns malloc itself.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
#endif

namespace {

// The globals and this thread's block, as a host program sets them up.
void HostOnce()
{
    static bool const started = [] {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        xCreateGlobals();
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
        return true;
    }();
    (void)started;
}

int s_items[1000];

void CLListFrame(int64_t count)
{
    CLList list;
    for (int64_t i = 0; i < count; ++i)
        list.InsertLast(&s_items[i]);
    uintptr_t sum = 0;
    for (list.First(); list.Exists(); list.Next())
        sum += reinterpret_cast<uintptr_t>(list.Get());
    benchmark::DoNotOptimize(sum);
}

void StdListFrame(int64_t count)
{
    std::list<void*> list;
    for (int64_t i = 0; i < count; ++i)
        list.push_back(&s_items[i]);
    uintptr_t sum = 0;
    for (void* item : list)
        sum += reinterpret_cast<uintptr_t>(item);
    benchmark::DoNotOptimize(sum);
}

template<typename Frame> void RunFrames(benchmark::State& state, Frame frame)
{
    int64_t const count = state.range(0);
    frame(count); // fills the pool
    uint64_t const before = s_allocations.load(std::memory_order_relaxed);
    for (auto _ : state)
        frame(count);
    double const allocations = static_cast<double>(s_allocations.load(std::memory_order_relaxed) - before);
    state.counters["allocs_per_frame"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * count);
}

void CLListPoolsOn(benchmark::State& state)
{
    HostOnce();
    SetUsingObjectPools(true);
    RunFrames(state, CLListFrame);
}

void CLListPoolsOff(benchmark::State& state)
{
    HostOnce();
    SetUsingObjectPools(false);
    RunFrames(state, CLListFrame);
    SetUsingObjectPools(true);
}

void StdList(benchmark::State& state) { RunFrames(state, StdListFrame); }

} // namespace

// 100 nodes fit the 255 that a thread's node pool keeps; 1000 do not.
BENCHMARK(CLListPoolsOn)->Arg(100)->Arg(1000);
BENCHMARK(CLListPoolsOff)->Arg(100)->Arg(1000);
BENCHMARK(StdList)->Arg(100)->Arg(1000);
