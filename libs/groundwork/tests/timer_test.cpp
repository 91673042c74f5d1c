/*
 * Checks object timers, which are kept as records in the thread's block: AddTimer puts a record on
 * a pending list, and the next xUpdateObjTimers makes it active without calling it. Later updates
 * compare the time with each record's due base and call TimerHandler for the intervals that have
 * passed. Most tests drive this with a fake clock, so a first update after AddTimer is needed
 * before time is advanced. The hardest cases change, delete or update timers from inside a
 * handler.
 */
#include "groundwork/container/llist.h"
#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"
#include "groundwork/frame/timer.h"
#include "groundwork/testing/hostglobals.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One recorded call; the defaulted comparison lets whole vectors of calls be compared in a single
// check.
struct Call {
    uint32_t interval;
    uint32_t index;
    bool last;
    bool operator==(Call const&) const = default;
};

// Records its calls and runs an optional action inside each.
class Recorder : public CTimer {
public:
    void TimerHandler(uint32_t interval, uint32_t index, bool last) override
    {
        // Recorded before the action runs, so the action finds its own call in the list. The
        // action may also delete this object, so nothing may be touched after it.
        calls.push_back({ interval, index, last });
        if (action)
            action(*this);
    }
    std::vector<Call> calls;
    std::function<void(Recorder&)> action;
};

class TimerTest : public ::testing::Test {
protected:
    // The active list may not have been created yet, which counts as no timers.
    int ActiveCount() { return m_host.Block().activeTimers ? m_host.Block().activeTimers->GetNumNodes() : 0; }

    HostGlobals m_host;
};

} // namespace

TEST_F(TimerTest, CatchUpAfterAStallAndAcrossTheWrap)
{
    struct Case {
        char const* name;
        uint32_t start;
        bool callOnce;
        std::vector<Call> afterStall;
    };
    // Starting 120 ms before 2^32 puts the first due time 20 ms before the wrap and the later ones
    // behind it, so both results must match those of an ordinary start.
    Case const cases[] = {
        { "catch-up", 1000000u, false, { { 100, 0, false }, { 100, 1, false }, { 100, 2, true } } },
        { "call-once", 1000000u, true, { { 100, 0, true } } },
        { "catch-up across the wrap", 0u - 120u, false, { { 100, 0, false }, { 100, 1, false }, { 100, 2, true } } },
        { "call-once across the wrap", 0u - 120u, true, { { 100, 0, true } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.start);
        Recorder timer;
        ASSERT_EQ(timer.AddTimer(100, c.callOnce, true), 1);
        // This update only takes the new timer over from the pending list, so no call is expected
        // yet.
        xUpdateObjTimers();
        EXPECT_TRUE(timer.calls.empty());

        // 350 ms hold three whole intervals. Catching up gives calls 0, 1 and 2 with the last one
        // marked; call-once folds them into a single call with index 0.
        clock.Advance(350);
        xUpdateObjTimers();
        EXPECT_EQ(timer.calls, c.afterStall);

        // The due base moved by 300 ms, so the 50 ms remainder counts: 60 ms
        // later the next interval is due.
        timer.calls.clear();
        clock.Advance(60);
        xUpdateObjTimers();
        EXPECT_EQ(timer.calls, (std::vector<Call> { { 100, 0, true } }));
    }
}

TEST_F(TimerTest, NonLiveTimersCountOnTheFramesTick)
{
    FakeClock clock;
    Tick frame(true);
    Recorder timer;
    timer.AddTimer(100);
    xUpdateObjTimers();
    clock.Advance(250);
    xUpdateObjTimers();
    // The clock has moved 250 ms, but a non-live timer goes by the last reading, which is still
    // the old one.
    EXPECT_TRUE(timer.calls.empty()) << "nothing read the clock since";
    // This refreshes the shared reading, and the two whole intervals in 250 ms become due at once.
    frame.Update();
    xUpdateObjTimers();
    EXPECT_EQ(timer.calls.size(), 2u);
}

TEST_F(TimerTest, TimersAreTheirObjectAndInterval)
{
    Recorder timer;
    // An interval of 0 would be due without end, so it is refused.
    EXPECT_EQ(timer.AddTimer(0), 0);
    EXPECT_EQ(timer.AddTimer(100), 1);
    EXPECT_EQ(timer.AddTimer(100), 1);
    xUpdateObjTimers();
    // Adding the same interval again, even with another flag, finds the existing record. With the
    // 250 ms timer that makes two records, not four.
    EXPECT_EQ(timer.AddTimer(100, true), 1);
    EXPECT_EQ(timer.AddTimer(250), 1);
    xUpdateObjTimers();
    EXPECT_EQ(ActiveCount(), 2);

    timer.RemoveTimer(100);
    xUpdateObjTimers();
    EXPECT_EQ(ActiveCount(), 1);

    // Removed in the frame it was added: it never becomes active.
    Recorder other;
    other.AddTimer(40);
    other.RemoveTimer(40);
    timer.RemoveAllTimers();
    xUpdateObjTimers();
    EXPECT_EQ(ActiveCount(), 0);
    EXPECT_EQ(m_host.Block().pendingTimers->GetNumNodes(), 0);
}

TEST_F(TimerTest, HandlersChangeTimersBetweenFrames)
{
    FakeClock clock;
    Recorder stopper;
    // Three intervals are due at the update, so the removal happens in the middle of the catch-up.
    stopper.action = [](Recorder& self) {
        if (self.calls.size() == 2)
            self.RemoveTimer(100);
    };
    stopper.AddTimer(100, false, true);

    Recorder late;
    Recorder starter;
    starter.action = [&](Recorder& self) {
        late.AddTimer(100, false, true);
        self.RemoveAllTimers();
    };
    starter.AddTimer(100, false, true);

    auto* doomed = new Recorder;
    // The object goes away inside its own handler, so the update must not use it or its record
    // afterwards. Nothing else in the test refers to it again.
    doomed->action = [](Recorder& self) { delete &self; };
    doomed->AddTimer(100, false, true);

    xUpdateObjTimers();
    clock.Advance(300);
    xUpdateObjTimers();
    EXPECT_EQ(stopper.calls.size(), 2u) << "removing inside the second catch-up call stops the third";
    EXPECT_EQ(starter.calls.size(), 1u);
    EXPECT_TRUE(late.calls.empty());

    // The timer added inside the handler counts from the end of that update.
    clock.Advance(90);
    xUpdateObjTimers();
    EXPECT_TRUE(late.calls.empty());
    // Together with the 90 ms before, this makes 110 ms since the timer was added, enough for one
    // interval.
    clock.Advance(20);
    xUpdateObjTimers();
    EXPECT_EQ(late.calls.size(), 1u);
    EXPECT_EQ(stopper.calls.size(), 2u);
    // Only the timer of late is left: two objects removed theirs and the third deleted itself.
    EXPECT_EQ(ActiveCount(), 1);
}

TEST_F(TimerTest, NestedUpdateInsideAHandlerKeepsTheOuterWalkValid)
{
    FakeClock clock;
    Recorder second;
    Recorder first;
    first.action = [&](Recorder& self) {
        // A waiting loop inside the handler runs frames of its own.
        self.RemoveAllTimers();
        // This takes out the record that the outer walk would visit next, while the walk is still
        // standing on the first one.
        second.RemoveAllTimers();
        Recorder inner;
        inner.AddTimer(10, false, true);
        xUpdateObjTimers();
        // Three intervals of 10 ms, all delivered by the nested update inside this handler.
        clock.Advance(30);
        xUpdateObjTimers();
        // Clears out inactive records while the outer walk is under way, which must still find its
        // way on afterwards.
        xRemoveNotActiveTimers();
        EXPECT_EQ(inner.calls.size(), 3u);
    };
    first.AddTimer(100, false, true);
    second.AddTimer(100, false, true);
    xUpdateObjTimers();
    clock.Advance(100);
    xUpdateObjTimers();
    EXPECT_EQ(first.calls.size(), 1u);
    // It was due in the same update, but was removed before its turn came.
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(ActiveCount(), 0);
}

// With no block to hold records, adding reports 0, and removing and updating do nothing.
TEST(TimerWithoutGlobals, NothingIsKept)
{
    Recorder timer;
    EXPECT_EQ(timer.AddTimer(100), 0);
    timer.RemoveTimer(100);
    xUpdateObjTimers();
}

TEST(TimerThreadExit, FreesEveryRecord)
{
    HostGlobals host;
    Recorder timer;
    timer.AddTimer(100);
    xUpdateObjTimers();
    // Added after the update, so at thread exit one record is active and another still pending.
    timer.AddTimer(200);
    EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    // The thread-local data is gone, so no timer can be added until it is set up again.
    EXPECT_EQ(timer.AddTimer(300), 0);
    EXPECT_EQ(xThreadLocalData_LocalInit(), 1);

    // With the block still there, freeing the globals takes the lists too.
    timer.AddTimer(100);
    xFreeGlobals();
    EXPECT_EQ(host.Block().activeTimers, nullptr);
    EXPECT_EQ(host.Block().pendingTimers, nullptr);
    EXPECT_EQ(host.Block().pools[0], nullptr);
}
