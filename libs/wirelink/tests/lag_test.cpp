#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/lag.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

uint32_t Now() { return Tick(true).GetValue(); }

// The fake clock moves with real time too. Runs `scenario` (which returns
// the milliseconds it moved the clock) until no real millisecond passed
// during it, so that its results are exact; false when that never happened.
bool Steady(std::function<uint32_t()> const& scenario)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t const before = Now();
        uint32_t const advanced = scenario();
        if (Now() - before == advanced)
            return true;
    }
    return false;
}

struct Measured {
    uint32_t offset { 0 };
    int32_t localAhead { 0 };
    uint32_t elapsedAtAnswer { 0 };
    uint32_t elapsedLater { 0 };
    uint32_t elapsedFuture { 0 };
};

// A request, the server's time `serverMinusLocal` off the local clock at the
// answer after `roundTrip` ms, and readings of the answer's age then and
// 0x30 ms later.
Measured Measure(FakeClock& clock, uint32_t roundTrip, int32_t serverMinusLocal)
{
    Measured measured;
    EXPECT_TRUE(Steady([&] {
        Lag lag;
        lag.Restart();
        clock.Advance(roundTrip);
        uint32_t const serverTime = Now() + static_cast<uint32_t>(serverMinusLocal);
        lag.SetServerTime(serverTime);
        measured.offset = lag.GetOffset();
        measured.localAhead = lag.IsLocalAhead();
        measured.elapsedAtAnswer = lag.ElapsedSince(serverTime);
        measured.elapsedFuture = lag.ElapsedSince(serverTime + 0x1000);
        clock.Advance(0x30);
        measured.elapsedLater = lag.ElapsedSince(serverTime);
        return roundTrip + 0x30;
    }));
    return measured;
}

TEST(Lag, HalfTheRoundTripEqualToTheServerClockCountsAsLocalAhead)
{
    FakeClock clock;
    Measured const measured = Measure(clock, 100, -50);
    EXPECT_EQ(measured.offset, 0u);
    EXPECT_EQ(measured.localAhead, 1);
    EXPECT_EQ(measured.elapsedAtAnswer, 50u);
    // A stamp from the server's future is no negative time.
    EXPECT_EQ(measured.elapsedFuture, 0u);
}

TEST(Lag, WorksOutOffsetAndDirection)
{
    struct Case {
        uint32_t start;
        uint32_t roundTrip;
        int32_t serverMinusLocalAtAnswer;
        uint32_t offset;
        int32_t localAhead;
    };
    Case const cases[] = {
        { 1000000u, 40, -1000, 980, 1 },
        { 1000000u, 40, 5000, 5020, 0 },
        { 1000000u, 0, 0, 0, 1 },
        { 1000000u, 1, 0, 0, 1 }, // half of 1 ms is 0
        // The local clock wraps between the request and the answer.
        { 0xFFFFFFF0u, 0x40, -300, 300 - 0x20, 1 },
        // The server's clock stands just past the wrap, the local one before it.
        { 0xFFFFFF00u, 20, 0x200, 0x200 + 10, 0 },
    };
    for (Case const& c : cases) {
        FakeClock clock(c.start);
        Measured const measured = Measure(clock, c.roundTrip, c.serverMinusLocalAtAnswer);
        EXPECT_EQ(measured.offset, c.offset) << c.start << " " << c.serverMinusLocalAtAnswer;
        EXPECT_EQ(measured.localAhead, c.localAhead) << c.start << " " << c.serverMinusLocalAtAnswer;
        // A server time stamp taken at the answer is half the round trip old.
        EXPECT_EQ(measured.elapsedAtAnswer, c.roundTrip / 2);
        EXPECT_EQ(measured.elapsedLater, c.roundTrip / 2 + 0x30);
    }
}

} // namespace
