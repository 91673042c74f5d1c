/*
 * Tests the millisecond clock with its test controls (offset, freeze and sleep hook), and the
 * thread slots and ids. A control stays in force until it is set again, so the tests that change
 * one put it back before they end; otherwise later tests would run on a shifted or frozen clock.
 */
#include "platform/system/clock.h"
#include "platform/system/thread.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(PlatformClock, OffsetShiftsReadingsAcrossTheWrap)
{
    platform::SetClockOffsetForTesting(0);
    uint32_t const plain = platform::MonotonicMilliseconds();
    // Unsigned arithmetic wraps: for a plain reading of 1000 the offset is 2^32 - 1005, which
    // shifts that reading to 2^32 - 5. A second reading 7 ms later wraps to 2, and adding 5 gives
    // 7, well under the limit.
    platform::SetClockOffsetForTesting(0u - plain - 5u);
    uint32_t const shifted = platform::MonotonicMilliseconds();
    platform::SetClockOffsetForTesting(0);
    // Five milliseconds before the wrap, give or take the time between the reads.
    EXPECT_LT(static_cast<uint32_t>(shifted + 5u), 1000u);
}

TEST(PlatformClock, AFrozenClockReadsTheOffsetAlone)
{
    platform::SetClockOffsetForTesting(4242u);
    platform::SetClockFrozenForTesting(true);
    uint32_t const before = platform::MonotonicMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    uint32_t const after = platform::MonotonicMilliseconds();
    platform::SetClockFrozenForTesting(false);
    platform::SetClockOffsetForTesting(0);
    EXPECT_EQ(before, 4242u);
    EXPECT_EQ(after, 4242u);
}

TEST(PlatformClock, SleepWaitsAtLeastTheTimeAsked)
{
    uint32_t const before = platform::MonotonicMilliseconds();
    platform::SleepMilliseconds(15);
    // The unsigned difference stays right even when the clock wraps during the sleep.
    EXPECT_GE(platform::MonotonicMilliseconds() - before, 15u);
}

TEST(PlatformThread, SlotsHoldOneValuePerThread)
{
    uint32_t index = 0;
    ASSERT_TRUE(platform::ThreadSlot::Allocate(index));
    int mine = 1;
    ASSERT_TRUE(platform::ThreadSlot::Set(index, &mine));
    // Starts out non-null, so a null afterwards must come from Get on the other thread.
    void* seenByOther = &mine;
    uint32_t otherId = 0;
    std::thread([&] {
        seenByOther = platform::ThreadSlot::Get(index);
        otherId = platform::CurrentThreadId();
    }).join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_NE(otherId, platform::CurrentThreadId());
    EXPECT_EQ(platform::ThreadSlot::Get(index), &mine);
    EXPECT_TRUE(platform::ThreadSlot::Free(index));
}

namespace {
// Kept outside the test so that the hook can add to it without a capture.
uint32_t s_hookedSleep = 0;
}

TEST(PlatformClock, SleepHookReplacesSleepingUntilRemoved)
{
    auto const previous = platform::SetSleepForTesting([](uint32_t ms) { s_hookedSleep += ms; });
    uint32_t const before = platform::MonotonicMilliseconds();
    platform::SleepMilliseconds(5000);
    EXPECT_LT(platform::MonotonicMilliseconds() - before, 1000u);
    EXPECT_EQ(s_hookedSleep, 5000u);
    // The setter returns the hook it replaces, so a non-null result shows that the lambda was
    // still installed.
    EXPECT_NE(platform::SetSleepForTesting(previous), nullptr);
}
