#include "groundwork/frame/framepacer.h"
#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Sleeps and socket waits are recorded and move the fake clock instead of
// taking time.
FakeClock* s_clock = nullptr;
std::vector<uint32_t> s_sleeps;
std::vector<uint32_t> s_waits;
uint32_t s_waitTakes = 0;

void FakeSleep(uint32_t ms)
{
    s_sleeps.push_back(ms);
    s_clock->Advance(ms);
}

void FakeSocketWait(uint32_t ms)
{
    s_waits.push_back(ms);
    s_clock->Advance(s_waitTakes);
}

class FramePacerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_clock = &m_clock;
        m_clock.Freeze();
        s_sleeps.clear();
        s_waits.clear();
        s_waitTakes = 0;
        m_previousSleep = platform::SetSleepForTesting(FakeSleep);
        SetMinimumFrameTime(40);
    }
    void TearDown() override
    {
        platform::SetSleepForTesting(m_previousSleep);
        s_clock = nullptr;
    }

    // One frame whose work takes `workMs`.
    uint32_t Frame(uint32_t workMs)
    {
        m_clock.Advance(workMs);
        return m_pacer.Pace(*glb);
    }

    HostGlobals m_host;
    FakeClock m_clock;
    FramePacer m_pacer;
    platform::SleepFunction m_previousSleep { nullptr };
};

} // namespace

TEST_F(FramePacerTest, SleepsTheRestOfTheFrameThenPollsTheSockets)
{
    SetWaitTimeOrSocketsCallback(FakeSocketWait);
    Frame(0);
    s_sleeps.clear();
    s_waits.clear();
    uint32_t const used = Frame(15);
    ASSERT_EQ(s_sleeps.size(), 1u);
    EXPECT_NEAR(s_sleeps[0], 25, 1);
    EXPECT_NEAR(used, 25, 1);
    EXPECT_EQ(s_waits, (std::vector<uint32_t> { 0 }));

    // Without a callback the wait mode still sleeps the rest.
    SetWaitTimeOrSocketsCallback(nullptr);
    xSetXHandlerWaitMode(1);
    Frame(15);
    ASSERT_EQ(s_sleeps.size(), 2u);
    EXPECT_NEAR(s_sleeps[1], 25, 1);
}

TEST_F(FramePacerTest, WaitModeHandsTheRestToTheCallback)
{
    SetWaitTimeOrSocketsCallback(FakeSocketWait);
    xSetXHandlerWaitMode(1);
    s_waitTakes = 25;
    Frame(0);
    s_waits.clear();
    uint32_t const used = Frame(15);
    EXPECT_TRUE(s_sleeps.empty());
    ASSERT_EQ(s_waits.size(), 1u);
    EXPECT_NEAR(s_waits[0], 25, 1);
    EXPECT_NEAR(used, 25, 1) << "the time in the callback counts";
}

TEST_F(FramePacerTest, ForcesA20MsSleepAfterMoreThanFiveShortPasses)
{
    struct Case {
        char const* name;
        uint32_t workMs;
        bool waitMode;
        uint32_t waitTakes;
        int sleepingPass; // 0: none
    };
    // Frames longer than the frame time leave no rest (the first call still
    // sleeps the whole frame time, which is not short); in the wait mode the
    // sockets may answer at once, so even the first call is short. Either
    // way the pass after six short ones in a row sleeps 20 ms, and the count
    // starts again after it: the next forced sleep comes six short passes
    // later. A loop idling in the socket wait through each frame's rest never
    // does, even when that rest is below 20 ms.
    Case const cases[] = {
        { "frames too long", 50, false, 0, 7 },
        { "sockets answer at once", 15, true, 0, 6 },
        { "sockets quiet through the rest", 35, true, 5, 0 },
        { "sockets quiet, a tick short", 35, true, 4, 0 },
        { "sockets cut the rest short", 30, true, 5, 6 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        xSetXHandlerWaitMode(c.waitMode ? 1 : 0);
        SetWaitTimeOrSocketsCallback(FakeSocketWait);
        s_waitTakes = c.waitTakes;
        m_clock.Advance(c.workMs);
        pacer.Pace(*glb);
        s_sleeps.clear();
        for (int pass = 1; pass <= (c.sleepingPass > 0 ? c.sleepingPass + 8 : 12); ++pass) {
            m_clock.Advance(c.workMs);
            pacer.Pace(*glb);
            bool const sleeps = c.sleepingPass > 0 && (pass == c.sleepingPass || pass == c.sleepingPass + 7);
            std::vector<uint32_t> const expected = sleeps ? std::vector<uint32_t> { 20 } : std::vector<uint32_t> {};
            EXPECT_EQ(s_sleeps, expected) << "pass " << pass;
            s_sleeps.clear();
        }
    }
}

TEST_F(FramePacerTest, ZeroFrameTimeNeverRestsButCallsTheCallbackWithZero)
{
    SetMinimumFrameTime(0);
    SetWaitTimeOrSocketsCallback(FakeSocketWait);
    for (int pass = 0; pass < 3; ++pass)
        Frame(5);
    EXPECT_TRUE(s_sleeps.empty());
    EXPECT_EQ(s_waits, (std::vector<uint32_t> { 0, 0, 0 }));
}

TEST_F(FramePacerTest, MaximumWaitRequests)
{
    SetMinimumFrameTime(40);
    Frame(0);

    struct Case {
        char const* name;
        std::vector<int32_t> requests;
        uint32_t expectedSleep;
        int32_t stillPending;
    };
    Case const cases[] = {
        { "shorter than the rest", { 5 }, 5, 0 },
        { "longer than the rest stays pending", { 50 }, 30, 1 },
        { "the smaller of two", { 10, 4 }, 4, 0 },
        { "negative asks for 20", { -1 }, 20, 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        glb->maxWaitRequestPending = 0;
        glb->maxWaitTime = 0;
        for (int32_t request : c.requests)
            xSetXHandlerMaxWaitTime(request);
        s_sleeps.clear();
        Frame(10);
        ASSERT_EQ(s_sleeps.size(), 1u);
        EXPECT_NEAR(s_sleeps[0], c.expectedSleep, 1);
        EXPECT_EQ(glb->maxWaitRequestPending, c.stillPending);
        // Back in step with the frame time for the next case.
        Frame(40);
    }
}

TEST(FramePacerWithoutGlobals, ReturnsAtOnce)
{
    EXPECT_EQ(xHandlerSleep(), 0u);
    xSetXHandlerMaxWaitTime(5);
    xSetXHandlerWaitMode(1);
    SetMinimumFrameTime(10);
}
