/*
 * Drives the scheduler with a hand-set clock and compares what fired, and in which pass, with an
 * expected trace. A table of scenarios covers due times, list changes, restarts, clock jumps and
 * alarms destroyed or replaced during a pass; each runs in its own Scene, whose callbacks write
 * the trace and may run a hook. Two further tests check that copies are not queued and that a
 * destroyed alarm leaves no entry. They all share the process-wide scheduler, so each begins by
 * assigning it a fresh one.
 */
#include "timer/alarm/repeatabletimer.h"
#include "timer/alarm/singlealarm.h"
#include "timer/alarm/ticktimer.h"
#include "timer/alarm/timer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// A tick of a given value: the scheduler is driven by the values it is given,
// so the tests set the clock exactly instead of reading it.
struct At : Tick {
    explicit At(uint32_t value)
        : Tick(value, false)
    {
    }
};

// One scenario: alarms A, B (one-shot), R (repeating) and T (every pass)
// whose callbacks append their letter to a trace, passes of the scheduler
// under a fake clock, and hooks that run inside a callback.
struct Scene {
    timer::SingleAlarm a;
    timer::SingleAlarm b;
    timer::RepeatableTimer r;
    timer::TickTimer t;
    // Held by pointer so that a hook can destroy the alarm in the middle of a pass.
    std::unique_ptr<timer::SingleAlarm> doomed;
    std::string trace;
    int pass = 0;
    // Run after the letter is noted, so the trace shows the firing even when the hook destroys an
    // alarm or replaces the scheduler.
    std::function<void()> onA, onB, onR, onD;
    // Starts 4096 ms below the 32-bit wrap, which lets a scenario reach it with a short pass.
    uint32_t now { 0xFFFFF000u };

    Scene()
    {
        timer::Timer::Instance() = timer::Timer(); // a scheduler whose first pass is still to come
        a.SetNotify(this, &Scene::FiredA, "Scene::FiredA");
        b.SetNotify(this, &Scene::FiredB, "Scene::FiredB");
        r.SetNotify(this, &Scene::FiredR, "Scene::FiredR");
        t.SetNotify(this, &Scene::FiredT, "Scene::FiredT");
    }
    // The body runs before the members are destroyed, so the scheduler can still hand the listed
    // alarms their counts.
    ~Scene() { timer::Timer::Instance() = timer::Timer(); }

    void Note(char const* what) { trace += std::to_string(pass) + what + " "; }
    void FiredA()
    {
        Note("A");
        if (onA)
            onA();
    }
    void FiredB()
    {
        Note("B");
        if (onB)
            onB();
    }
    void FiredR()
    {
        Note("R");
        if (onR)
            onR();
    }
    void FiredT() { Note("T"); }
    void FiredDoomed()
    {
        Note("D");
        if (onD)
            onD();
    }

    // Moves the clock by `ms` (modulo 2^32: a huge value moves it back) and
    // runs one pass.
    void Pass(uint32_t ms)
    {
        now += ms;
        ++pass;
        timer::Timer::Instance().Tick(At(now));
    }
};

// The script may also check state between passes; the trace is compared once it has finished.
struct Case {
    char const* name;
    std::function<void(Scene&)> script;
    char const* trace;
};

} // namespace

TEST(TimerScheduler, EdgeCasesFireAsScheduled)
{
    Case const cases[] = {
        { "first pass counts 0: a 0-ms alarm fires there, a 5-ms one waits",
            [](Scene& s) {
                s.a.Start(0);
                s.b.Start(5);
                // The 1000 ms are not counted, so b still has 5 afterwards, then 1, and falls due
                // when the last pass brings exactly 1.
                s.Pass(1000);
                s.Pass(4);
                s.Pass(1);
            },
            "1A 3B " },
        { "0-ms one-shot fires at the next pass and ends",
            [](Scene& s) {
                // Spends the first pass, which counts 0 whatever the clock says, so that the later
                // passes count in full. The scenarios below open the same way.
                s.Pass(0);
                s.a.Start(0);
                s.Pass(7);
                s.Pass(7);
                EXPECT_FALSE(s.a.IsActive());
            },
            "2A " },
        { "remaining equal to elapsed fires at that pass",
            [](Scene& s) {
                s.Pass(0);
                s.a.Start(40);
                s.r.Start(40, -1);
                s.Pass(39);
                s.Pass(1);
                // r fired with nothing overdue, so it has a full 40 again: this pass leaves 1 and
                // the next one fires it. The one-shot a is already gone.
                s.Pass(39);
                s.Pass(1);
            },
            "3A 3R 5R " },
        { "counts 0 and 1 fire once and leave the list in that pass",
            [](Scene& s) {
                s.Pass(0);
                // A count of 0 drops to -1 after the firing, and anything at or below 0 ends the
                // timer. The endless case is tested before the decrement, so this -1 does not run
                // on.
                s.r.Start(10, 0);
                s.Pass(10);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
                s.r.Start(10, 1);
                s.Pass(10);
                s.Pass(10);
                EXPECT_FALSE(s.r.IsActive());
            },
            "2R 3R " },
        { "stop then start moves to the end of the firing order",
            [](Scene& s) {
                s.Pass(0);
                s.a.Start(5);
                s.b.Start(5);
                s.Pass(1);
                // Both alarms have 4 left. The stop opens a hole at a's place and the start
                // appends a behind b, so b fires first in the pass where both are due.
                s.a.Stop();
                s.a.Start(4);
                s.Pass(4);
            },
            "3B 3A " },
        { "start then stop leaves the alarm unlisted",
            [](Scene& s) {
                s.Pass(0);
                s.a.Start(0);
                // The queue is applied in order: a is listed, taken out again and its hole closed
                // before the walk, so even a count of 0 does not fire.
                s.a.Stop();
                s.Pass(1);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
            },
            "" },
        { "starting a running alarm resets it without listing it twice",
            [](Scene& s) {
                s.Pass(0);
                s.a.Start(10);
                s.Pass(8);
                // Raises the cell from 2 back to 10. The queued add then finds the alarm listed
                // and changes nothing, so 10 - 8 leaves 2 for the fourth pass.
                s.a.Start(10);
                s.Pass(8);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 1u);
                s.Pass(2);
                s.Pass(10);
            },
            "4A " },
        { "Restart inside its own callback keeps the alarm with the new time",
            [](Scene& s) {
                int left = 2;
                s.onA = [&s, left]() mutable {
                    if (left-- > 0)
                        s.a.Restart(3);
                };
                s.Pass(0);
                s.a.Start(3);
                s.Pass(3);
                s.Pass(3);
                s.Pass(3);
                s.Pass(3);
                EXPECT_FALSE(s.a.IsActive());
            },
            "2A 3A 4A " },
        { "Restart of an inactive alarm queues it like Start",
            [](Scene& s) {
                s.Pass(0);
                s.a.Restart(2);
                s.Pass(2);
            },
            "2A " },
        { "stopped by an earlier callback: a later due alarm still fires in that pass",
            [](Scene& s) {
                s.onA = [&s] {
                    s.b.Stop();
                    s.r.Stop();
                };
                s.Pass(0);
                s.a.Start(5);
                s.b.Start(5);
                s.r.Start(5, -1);
                // The stops only join the queue and AddTime does not consult the active flag
                // before firing, so b and r still fire. b then leaves as a spent one-shot, while r
                // stays listed with a new interval.
                s.Pass(5);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 1u); // r stays until the next pass
                s.Pass(5);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
            },
            "2A 2B 2R " },
        { "repeating timer started again from its callback: new count spent at once, elapsed from the new interval",
            [](Scene& s) {
                bool once = true;
                s.onR = [&s, once]() mutable {
                    if (once)
                        s.r.Start(50, 2);
                    once = false;
                    std::string note("c");
                    note += std::to_string(s.r.GetCount());
                    note += 'r';
                    // Reads the field as the callback left or found it, since AddTime adjusts it
                    // only afterwards: 50 right after the restart, 30 at the second firing.
                    note += std::to_string(s.r.GetRemaining());
                    s.Note(note.c_str());
                };
                s.Pass(0);
                s.r.Start(10, -1);
                // The restart sets interval and time left to 50 and the count to 2. AddTime then
                // goes on with those values: the count drops to 1 and 50 - 20 leaves 30.
                s.Pass(20);
                EXPECT_EQ(s.r.GetCount(), 1);
                EXPECT_EQ(s.r.GetRemaining(), 30u);
                s.Pass(30);
            },
            "2R 2c2r50 3R 3c1r30 " },
        { "interval 100, remaining 30, elapsed 250: one firing, ends at 80",
            [](Scene& s) {
                s.Pass(0);
                s.r.Start(100, -1);
                s.Pass(70);
                EXPECT_EQ(s.r.GetRemaining(), 30u);
                // The pass runs 220 past the due time; 220 % 100 = 20 ms lie in the current
                // interval, so 80 remain. The due times at 130 and 230 are dropped without
                // shifting the phase.
                s.Pass(250);
                EXPECT_EQ(s.r.GetRemaining(), 80u);
            },
            "3R " },
        { "the clock going back counts 0",
            [](Scene& s) {
                s.Pass(0);
                s.a.Start(10);
                // Adds 2^32 - 500, which sets the clock back by 500. The pass counts 0 but still
                // records the earlier tick, so the next 10 ms count in full.
                s.Pass(0u - 500u);
                EXPECT_EQ(s.a.GetRemaining(), 10u);
                s.Pass(10);
            },
            "3A " },
        { "the 2^32 wrap gives the modular difference",
            [](Scene& s) {
                s.Pass(0xFFFu); // clock at 0xFFFFFFFF
                s.a.Start(20);
                s.Pass(19); // clock wraps to 18
                // From 0xFFFFFFFF to 18 is 19 ms, and 20 - 19 leaves 1.
                EXPECT_EQ(s.a.GetRemaining(), 1u);
                s.Pass(1);
            },
            "3A " },
        { "interval 0 runs as 1 ms: one firing per pass, never a hang",
            [](Scene& s) {
                s.Pass(0);
                s.r.Start(0, 5);
                // The 1 ms left exceeds an elapsed 0, so nothing fires. The million-ms pass then
                // fires once and leaves 1 again, and two firings bring the count from 5 to 3.
                s.Pass(0);
                s.Pass(1000000);
                s.Pass(1);
                EXPECT_EQ(s.r.GetInterval(), 1u);
                EXPECT_EQ(s.r.GetCount(), 3);
            },
            "3R 4R " },
        { "each alarm keeps its own count when one before it leaves the list",
            [](Scene& s) {
                s.Pass(0);
                s.a.Start(5);
                s.b.Start(30);
                s.r.Start(20, -1);
                // a fires and leaves, so b and r move down one index with 25 and 15 left. Counts
                // and slots must move together for the values read below to match.
                s.Pass(5);
                s.Pass(5);
                EXPECT_EQ(s.b.GetRemaining(), 20u);
                EXPECT_EQ(s.r.GetRemaining(), 10u);
                s.b.Restart(4);
                s.Pass(4);
                EXPECT_EQ(s.r.GetRemaining(), 6u);
                s.Pass(6);
            },
            "2A 4B 5R " },
        { "copies, assignments and a replaced scheduler take the count counted so far",
            [](Scene& s) {
                s.Pass(0);
                s.r.Start(50, -1);
                s.b.Start(70);
                s.Pass(20);
                // Takes the 30 from r's cell, not the stale field. The copy is not listed, so the
                // next pass leaves it at 30; the same holds for a, assigned 50 from b.
                timer::RepeatableTimer const copy(s.r);
                s.a = s.b;
                s.Pass(10);
                EXPECT_EQ(copy.GetRemaining(), 30u);
                EXPECT_EQ(s.a.GetRemaining(), 50u);
                EXPECT_EQ(s.r.GetRemaining(), 20u);
                s.a.Start(5); // a running alarm assigned from another takes its count
                s.Pass(1);
                // a is listed by now, so the 39 goes into its cell; written to the field, it would
                // be hidden by the cell's 4.
                s.a = s.b;
                EXPECT_EQ(s.a.GetRemaining(), 39u);
                // Dropping the lists first hands 19 and 39 back to the alarms' fields, where the
                // reads below find them.
                timer::Timer::Instance() = timer::Timer();
                EXPECT_EQ(s.r.GetRemaining(), 19u);
                EXPECT_EQ(s.a.GetRemaining(), 39u);
            },
            "" },
        { "an alarm destroyed between passes leaves the list at once",
            [](Scene& s) {
                s.doomed = std::make_unique<timer::SingleAlarm>();
                s.doomed->SetNotify(&s, &Scene::FiredDoomed, "Scene::FiredDoomed");
                s.Pass(0);
                s.doomed->Start(10);
                s.a.Start(10);
                s.Pass(1);
                // The entry turns into a hole that GetAlarmCount subtracts at once, while a keeps
                // its cell until the next pass closes the gap.
                s.doomed.reset();
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 1u);
                EXPECT_EQ(s.a.GetRemaining(), 9u);
                s.Pass(9);
            },
            "3A " },
        { "a callback that replaces the scheduler ends the pass",
            [](Scene& s) {
                s.onA = [] { timer::Timer::Instance() = timer::Timer(); };
                s.Pass(0);
                s.a.Start(5);
                s.b.Start(5);
                // The walk stops at a before reaching b's cell, so b gets back its full 5 although
                // 5 ms went by.
                s.Pass(5);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
                EXPECT_EQ(s.b.GetRemaining(), 5u);
                s.b.Start(1);
                // This is the new scheduler's first pass and counts 0, so b's 1 ms runs out one
                // pass later.
                s.Pass(1);
                s.Pass(1);
            },
            "2A 4B " },
        { "an alarm destroyed by a callback is skipped and dropped",
            [](Scene& s) {
                s.doomed = std::make_unique<timer::SingleAlarm>();
                s.doomed->SetNotify(&s, &Scene::FiredDoomed, "Scene::FiredDoomed");
                s.onA = [&s] { s.doomed.reset(); };
                s.Pass(0);
                s.a.Start(5);
                s.doomed->Start(5);
                s.b.Start(5);
                // The destroyed alarm's cell still falls due, but its entry is null by then, so
                // the walk steps over it and reaches b.
                s.Pass(5);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
            },
            "2A 2B " },
        { "an alarm destroying itself in its own callback",
            [](Scene& s) {
                s.doomed = std::make_unique<timer::SingleAlarm>();
                s.doomed->SetNotify(&s, &Scene::FiredDoomed, "Scene::FiredDoomed");
                s.onD = [&s] { s.doomed.reset(); };
                s.Pass(0);
                s.doomed->Start(1);
                s.t.Start();
                // The destructor clears the scheduler's mark, which makes AddTime return before it
                // reads the dead alarm. The walk then goes on to t.
                s.Pass(1);
                s.Pass(1);
                EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 1u);
            },
            "2D 2T 3T " },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.script(scene);
        EXPECT_EQ(scene.trace, c.trace);
    }
}

namespace {
struct Counter {
    int calls = 0;
    void Hit() { ++calls; }
};
} // namespace

TEST(TimerAlarm, CopiesOwnTheirCallbackAndAreNotQueued)
{
    timer::Timer::Instance() = timer::Timer();
    Counter counter;
    timer::SingleAlarm original;
    original.SetNotify(&counter, &Counter::Hit, "Counter::Hit");
    original.Start(0);
    {
        timer::SingleAlarm copy(original);
        EXPECT_TRUE(copy.IsActive());
        EXPECT_EQ(copy.GetName(), "Counter::Hit");
        timer::SingleAlarm assigned;
        assigned = copy;
    } // each copy destroys its own callback (ASan sees a double delete otherwise)
    // The first pass counts 0, so the 5 does not matter; the original fires because it was started
    // with 0 ms.
    timer::Timer::Instance().Tick(At(5));
    // One call shows that the copies were never queued, and that destroying them did not remove
    // the original's entry.
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
    timer::Timer::Instance() = timer::Timer();
}

TEST(TimerAlarm, DestroyedWhileQueuedLeavesNothingBehind)
{
    timer::Timer::Instance() = timer::Timer();
    {
        timer::RepeatableTimer gone;
        gone.Start(10, -1);
        // Lists the alarm, so that the stop and start below add two queued entries to the listed
        // one. The destructor has to clear all three.
        timer::Timer::Instance().Tick(At(0));
        gone.Stop();
        gone.Start(10, -1);
    }
    // Any entry left over would make this pass reach into a destroyed alarm.
    timer::Timer::Instance().Tick(At(20));
    EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);
}
