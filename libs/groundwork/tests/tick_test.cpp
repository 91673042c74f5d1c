/*
 * Checks millisecond ticks held in 32 bits: waiting across the wrap at 2^32, timeouts, the reading
 * that non-live ticks share, and modular arithmetic. A live tick reads the clock and leaves that
 * reading for non-live ticks to take over, so the order in which ticks are made matters here.
 */
#include "groundwork/core/tick.h"

#include "platform/system/clock.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Places the clock `msBeforeWrap` milliseconds before 2^32 for one test.
class ClockNearWrap {
public:
    explicit ClockNearWrap(uint32_t msBeforeWrap)
    {
        platform::SetClockOffsetForTesting(0);
        // The offset was zeroed first so that this reading is the plain clock. With a reading of
        // 1000 and 30 ms to go, the offset is 2^32 - 1030 and the clock then shows 2^32 - 30.
        platform::SetClockOffsetForTesting(0u - platform::MonotonicMilliseconds() - msBeforeWrap);
    }
    ~ClockNearWrap() { platform::SetClockOffsetForTesting(0); }
};

} // namespace

TEST(Tick, ElapsedAndTimeoutAcrossTheWrap)
{
    ClockNearWrap clock(30);
    Tick const start(true);
    EXPECT_GT(start.GetValue(), 0xFFFFFF00u);
    // A fresh reading stays near 2^32 until the wrap and is small after it, so the loop ends just
    // past zero.
    while (Tick(true).GetValue() > 0x80000000u) {
        platform::SleepMilliseconds(5);
    }
    uint32_t const elapsed = start.Elapsed();
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_TRUE(start.Timeout(29));
    EXPECT_FALSE(start.Timeout(elapsed + 1000));

    Tick const after(true);
    EXPECT_TRUE(start < after);
    EXPECT_TRUE(after > start);
    EXPECT_GE(after - start, 30u);
}

TEST(Tick, TimeoutNeedsAStrictlyLongerWait)
{
    Tick const start(true);
    EXPECT_FALSE(start.Timeout(1000));
    platform::SleepMilliseconds(2);
    EXPECT_TRUE(start.Timeout(0));
}

TEST(Tick, NonLiveTicksShareTheLastReading)
{
    Tick live(true);
    // Takes over the reading that the live tick made, without looking at the clock itself.
    Tick const still;
    EXPECT_EQ(still.GetValue(), live.GetValue());
    platform::SleepMilliseconds(2);
    Tick const stillAgain;
    EXPECT_EQ(stillAgain.GetValue(), live.GetValue());
    live.Update();
    EXPECT_GT(Tick().GetValue(), still.GetValue());
}

TEST(Tick, ArithmeticGivesNonLiveTicksModulo32Bits)
{
    Tick const live(true);
    // Adding 2^32 - 1 is the same as subtracting 1 modulo 2^32.
    Tick const later = live + 0xFFFFFFFFu;
    EXPECT_FALSE(later.IsLive());
    EXPECT_EQ(later.GetValue(), live.GetValue() - 1u);
    EXPECT_EQ((later - 0xFFFFFFFFu).GetValue(), live.GetValue());

    Tick a = live;
    a += 0x90000000u;
    // Apart by 2^31 or more, each lies before the other, yet <= and >= hold both ways.
    Tick b = a;
    b -= 0x90000000u;
    EXPECT_TRUE(b < a && a < b);
    EXPECT_TRUE(b <= a && a <= b && b >= a && a >= b);
    EXPECT_FALSE(a == b);

    std::ostringstream text;
    // Taking its own value away leaves 0, so the largest 32-bit number is printed, and it must
    // appear unsigned.
    text << (Tick(live) - live.GetValue() + 4294967295u);
    EXPECT_EQ(text.str(), "4294967295");
}
