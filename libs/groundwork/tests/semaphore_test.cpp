/*
 * Tests the two locks under real threads. The semaphore is followed from calls without a handle,
 * which fail, through counting and blocking to its destruction. The critical section is entered
 * twice by each of two threads that compete for one counter.
 */
#include "groundwork/sync/criticalsection.h"
#include "groundwork/sync/semaphore.h"

#include "groundwork/log/capturesink.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(CSemaphore, CountsAndBlocks)
{
    ox::log::CaptureSink sink;
    CSemaphore semaphore;
    EXPECT_EQ(semaphore.Destroy(), 0);
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_EQ(semaphore.Wait(), 0);
    EXPECT_TRUE(sink.Contains("syncronization.semaphore: CSemaphore::Wait: No handle."));
    EXPECT_EQ(semaphore.Release(), 0);
    EXPECT_TRUE(sink.Contains("CSemaphore::Release: No handle."));
    EXPECT_EQ(semaphore.Create(0), 0);
    EXPECT_TRUE(sink.Contains("CSemaphore::Create: ulCount must be larger than zero."));

    // A new semaphore starts full: Release fails at once, and two Waits pass before a third
    // blocks.
    ASSERT_EQ(semaphore.Create(2), 1);
    EXPECT_EQ(semaphore.Release(), 0); // already at its maximum
    EXPECT_EQ(semaphore.Wait(), 1);
    EXPECT_EQ(semaphore.Wait(), 1);
    std::atomic<bool> third { false };
    std::thread waiter([&] {
        semaphore.Wait();
        third = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(third);
    // This has to come before the join, which would otherwise wait forever for the blocked thread.
    EXPECT_EQ(semaphore.Release(), 1);
    waiter.join();
    EXPECT_TRUE(third);
    EXPECT_EQ(semaphore.Destroy(), 1);
}

TEST(CCriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CCriticalSection section("test");
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            CSLock outer(section);
            CSLock inner(section);
            // A plain int, so updates lost between the threads would leave the total below 2 x
            // 10000.
            ++counter;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
}
