// The locks and the blocking queue beside the closest peers on this machine:
// CoQueue against a plain mutex + condition variable + deque queue, CMutex
// (a lock file shared by name) against a robust process-shared pthread mutex,
// and CheckedMalloc against malloc.
// The queue cases run a consumer thread beside the producer. Their goals are
// for one CPU: run pinned (taskset -c <cpu>), so that both threads share it,
// on our side and the peer's alike.
#include "groundwork/memcheck/memcheck.h"
#include "groundwork/sync/coqueue.h"
#include "groundwork/sync/mutex.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class PlainQueue {
public:
    void Put(int value)
    {
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back(value);
        }
        m_ready.notify_one();
    }
    int Get()
    {
        std::unique_lock lock(m_lock);
        m_ready.wait(lock, [this] { return !m_queue.empty(); });
        int const value = m_queue.front();
        m_queue.pop_front();
        return value;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<int> m_queue;
};

constexpr int kHandOffs = 10000;

} // namespace

static void PeerQueueHandOff(benchmark::State& state)
{
    for (auto _ : state) {
        PlainQueue queue;
        std::thread consumer([&] {
            for (int i = 0; i < kHandOffs; ++i)
                benchmark::DoNotOptimize(queue.Get());
        });
        for (int i = 0; i < kHandOffs; ++i)
            queue.Put(i);
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kHandOffs);
}
BENCHMARK(PeerQueueHandOff)->UseRealTime();

static void CoQueueHandOff(benchmark::State& state)
{
    for (auto _ : state) {
        CoQueue<int> queue;
        queue.Init();
        std::thread consumer([&] {
            int value = 0;
            for (int i = 0; i < kHandOffs; ++i)
                queue.Get(value, CoQueueControlWin::kInfinite);
            benchmark::DoNotOptimize(value);
        });
        for (int i = 0; i < kHandOffs; ++i)
            queue.Put(i);
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kHandOffs);
}
BENCHMARK(CoQueueHandOff)->UseRealTime();

static void PeerRobustSharedMutex(benchmark::State& state)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attributes);
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
    pthread_mutexattr_destroy(&attributes);
}
BENCHMARK(PeerRobustSharedMutex);

static void NamedCMutexWaitRelease(benchmark::State& state)
{
    CMutex mutex;
    uint32_t result = 0;
    std::string const name = "bench-" + std::to_string(::getpid());
    mutex.Create(name.c_str(), result);
    for (auto _ : state) {
        mutex.Wait();
        mutex.Release();
    }
}
BENCHMARK(NamedCMutexWaitRelease);

static void PeerMalloc(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::malloc(64);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(PeerMalloc);

static void CheckedMallocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = CheckedMalloc(64, __FILE__, __LINE__);
        benchmark::DoNotOptimize(block);
        CheckedFree(block);
    }
}
BENCHMARK(CheckedMallocFree);
