#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/lag.h"

#include <gtest/gtest.h>

namespace {

uint32_t Now() { return Tick(true).GetValue(); }

// The fake clock moves with real time too, so a millisecond may pass between
// two readings, either way round.
void ExpectAbout(uint32_t actual, uint32_t expected)
{
    EXPECT_LE(actual - expected + 1, 2u) << actual << " against " << expected;
}

TEST(Lag, HalfTheRoundTripEqualToTheServerClockCountsAsLocalAhead)
{
    FakeClock clock;
    Lag lag;
    lag.Restart();
    clock.Advance(100);
    lag.SetServerTime(Now() - 50);
    ExpectAbout(lag.GetOffset(), 0);
    EXPECT_EQ(lag.IsLocalAhead(), 1);
    ExpectAbout(lag.ElapsedSince(lag.GetServerTime()), 50);
    // A stamp from the server's future is not negative time.
    EXPECT_EQ(lag.ElapsedSince(lag.GetServerTime() + 1000), 0u);
}

TEST(Lag, WorksOutOffsetAndDirection)
{
    struct Case {
        uint32_t start;
        uint32_t roundTrip;
        int32_t serverMinusLocalAtAnswer; // the server clock's value at the answer, less the local one
        uint32_t offset;
        int32_t localAhead;
    };
    Case const cases[] = {
        { 1000000u, 40, -1000, 980, 1 },
        { 1000000u, 40, 5000, 5020, 0 },
        { 1000000u, 0, 0, 0, 1 },
        // The local clock wraps between the request and the answer.
        { 0xFFFFFFF0u, 0x40, -300, 300 - 0x20, 1 },
        // The server's clock stands just past the wrap, the local one before it.
        { 0xFFFFFF00u, 20, 0x200, 0x200 + 10, 0 },
    };
    for (Case const& c : cases) {
        FakeClock clock(c.start);
        Lag lag;
        lag.Restart();
        clock.Advance(c.roundTrip);
        uint32_t const serverTime = Now() + static_cast<uint32_t>(c.serverMinusLocalAtAnswer);
        lag.SetServerTime(serverTime);
        ExpectAbout(lag.GetOffset(), c.offset);
        EXPECT_EQ(lag.IsLocalAhead(), c.localAhead) << c.start << " " << c.serverMinusLocalAtAnswer;
        // A server time stamp taken at the answer is half the round trip old.
        ExpectAbout(lag.ElapsedSince(serverTime), c.roundTrip / 2);
        clock.Advance(0x30);
        ExpectAbout(lag.ElapsedSince(serverTime), c.roundTrip / 2 + 0x30);
    }
}

} // namespace
