/*
 * Checks a blocking queue shared between threads: order of elements, its signal, timeouts,
 * behaviour before Init, and exact delivery under load. Put adds a value, and Get waits up to a
 * given number of milliseconds for one and returns false if none came. Init has to succeed first;
 * without it the calls fail and write to the log, which a CaptureSink collects for the test.
 */
#include "groundwork/sync/coqueue.h"

#include "groundwork/log/capturesink.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Lets the test see the elements signal.
class ProbedQueue : public CoQueue<int> {
public:
    using CoQueueControlWin::IsSignalled;
};

} // namespace

TEST(CoQueue, HandsOutInOrderAndResetsTheSignal)
{
    ProbedQueue queue;
    ASSERT_TRUE(queue.Init());
    int value = -1;
    // A timeout of 0 doesn't wait, and a failed Get leaves the caller's variable alone.
    EXPECT_FALSE(queue.Get(value, 0));
    EXPECT_EQ(value, -1);
    queue.Put(7);
    queue.Put(8);
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_TRUE(queue.IsSignalled());
    ASSERT_TRUE(queue.Get(value, 0));
    EXPECT_EQ(value, 7);
    // The signal means "not empty" and isn't a pulse for each Put: with one of two elements taken
    // it must stay set, or a waiting consumer would miss the other.
    EXPECT_TRUE(queue.IsSignalled());
    ASSERT_TRUE(queue.Get(value, 0));
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(queue.IsSignalled());
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(CoQueue, TimeOutsAndLateProducers)
{
    CoQueue<int> queue;
    ASSERT_TRUE(queue.Init());
    int value = 0;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Get(value, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    // The delay makes it likely that Get is already waiting when the value arrives; the test also
    // holds if it isn't.
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Put(5);
    });
    EXPECT_TRUE(queue.Get(value, CoQueueControlWin::kInfinite));
    EXPECT_EQ(value, 5);
    producer.join();

    // The lock itself also times out while another holder has it.
    ASSERT_TRUE(queue.Lock(0));
    // Starts true, so that false can only have come from the failed Lock on the other thread.
    bool locked = true;
    std::thread([&] { locked = queue.Lock(10); }).join();
    EXPECT_FALSE(locked);
    queue.Release();
}

TEST(CoQueue, NotInitialisedIsLogged)
{
    ox::log::CaptureSink sink;
    CoQueue<int> queue;
    int value = 0;
    EXPECT_FALSE(queue.Get(value, 0));
    EXPECT_TRUE(sink.Contains("syncronization.coqueuecontrol: CoQueueControlWin::LockAndDecrease: not initialised"));
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(sink.Contains("CoQueueControlWin::Lock: not initialised"));
    EXPECT_TRUE(sink.Contains("container.coqueue: CoQueue::Size: failed to lock queue"));
    queue.Put(1);
    EXPECT_TRUE(sink.Contains("CoQueue::Put: failed to lock queue, dropping value"));
}

TEST(CoQueue, ManyProducersAndConsumersTakeEachElementOnce)
{
    CoQueue<int> queue;
    ASSERT_TRUE(queue.Init());
    constexpr int kPerProducer = 2000;
    constexpr int kProducers = 4;
    // One vector per consumer, so the threads need no lock to record what they took.
    std::vector<std::vector<int>> taken(4);
    std::atomic<int> remaining { kPerProducer * kProducers };
    std::vector<std::thread> threads;
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&, c] {
            int value = 0;
            // The short timeout matters: a consumer may see work remaining that another then
            // takes, and with an endless wait it would never return to this test and the join
            // would hang.
            while (remaining.load() > 0)
                if (queue.Get(value, 5)) {
                    taken[c].push_back(value);
                    --remaining;
                }
        });
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                queue.Put(p * kPerProducer + i);
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<int> all;
    for (auto const& part : taken) {
        // Each consumer sees any one producer's values in the order they were put.
        for (int p = 0; p < kProducers; ++p) {
            std::vector<int> mine;
            std::copy_if(
                part.begin(), part.end(), std::back_inserter(mine), [&](int v) { return v / kPerProducer == p; });
            EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        }
        all.insert(all.end(), part.begin(), part.end());
    }
    // Consumers share the work in no fixed order, but once sorted the values must be exactly 0 to
    // 7999, so a lost or doubled element shows up.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(kPerProducer * kProducers));
    for (int i = 0; i < kPerProducer * kProducers; ++i)
        ASSERT_EQ(all[i], i);
}
