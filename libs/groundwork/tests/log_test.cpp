#include "groundwork/core/refcount.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/log/log.h"
#include "groundwork/log/sinkpresence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace {
ox::log::Log const log("test.logging");
ox::log::Log const heldLog("test.held");

struct Counted : RefCount {
    explicit Counted(int& deaths)
        : deaths(deaths)
    {
    }
    virtual ~Counted() { ++deaths; }
    int& deaths;
};
} // namespace

TEST(Log, ErrorsReturnFalseAndReachTheInstalledSinkOnly)
{
    EXPECT_FALSE(log.Error("dropped %d", 1));
    ox::log::CaptureSink sink;
    EXPECT_FALSE(log.Error("CThing::Open: Unable to open: %s", "a.txt"));
    EXPECT_FALSE(log.Fatal("fatal"));
    log.Debug("debug %u", 7u);
    EXPECT_EQ(sink.Lines().size(), 3u);
    EXPECT_TRUE(sink.Contains("test.logging: CThing::Open: Unable to open: a.txt"));
    EXPECT_FALSE(log.IsErrorEnabled());

    sink.Clear();
    std::string const longText(20000, 'x');
    log.Info("%s", longText.c_str());
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0], "test.logging: " + longText.substr(0, 10000));
    EXPECT_EQ(ox::log::Log::GetMaxMessageLength(), 10000);
}

namespace {

// A sink whose Write holds until the test lets it go, and notes whether the
// sink was taken out while a thread was still inside.
class HeldSink final : public ox::log::Sink {
public:
    void Write(ox::log::Level, std::string const&, std::string const&) override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        if (m_removed)
            m_usedAfterRemoval = true;
    }

    void WaitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }

    void NoteRemoved()
    {
        std::lock_guard lock(m_mutex);
        m_removed = true;
        m_changed.notify_all();
    }

    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    bool UsedAfterRemoval()
    {
        std::lock_guard lock(m_mutex);
        return m_usedAfterRemoval;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered { false };
    bool m_released { false };
    bool m_removed { false };
    bool m_usedAfterRemoval { false };
};

// A sink that takes itself out on its first line.
class LeavingSink final : public ox::log::Sink {
public:
    void Write(ox::log::Level, std::string const&, std::string const&) override
    {
        ++lines;
        ox::log::SetSink(nullptr);
    }
    int lines { 0 };
};

} // namespace

TEST(Log, RemovingASinkWaitsForTheThreadInsideIt)
{
    HeldSink sink;
    ox::log::Sink* const previous = ox::log::SetSink(&sink);
    std::thread writer([] { log.Info("held"); });
    sink.WaitUntilEntered();
    std::thread remover([&] {
        ox::log::SetSink(nullptr);
        sink.NoteRemoved();
    });
    // Once the sink is out, a removal that does not wait for the Write
    // returns at once, ahead of the Write that the release below wakes.
    while (ox::log::HasSink())
        std::this_thread::yield();
    sink.Release();
    writer.join();
    remover.join();
    ox::log::SetSink(previous);
    EXPECT_FALSE(sink.UsedAfterRemoval());
}

TEST(Log, SinksThatComeAndGoWhileAThreadLogsAreNeverUsedAfterTheyGo)
{
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        while (!stop)
            log.Info("busy");
    });
    // A Write still running in a sink that went is a use after free, which
    // the address sanitizer reports.
    for (int round = 0; round < 200; ++round) {
        auto sink = std::make_unique<ox::log::CaptureSink>();
        while (!sink->Contains("busy"))
            std::this_thread::yield();
        sink.reset();
    }
    stop = true;
    writer.join();
}

TEST(Log, ASinkMayTakeItselfOutFromItsWrite)
{
    LeavingSink sink;
    ox::log::Sink* const previous = ox::log::SetSink(&sink);
    log.Info("first");
    log.Info("second");
    EXPECT_EQ(sink.lines, 1);
    ox::log::SetSink(previous);
}

namespace {

// Ends the process (a death test's child) once `scenario` has run on a thread
// of its own: 0 when it held, 1 when it did not, 2 when it had not returned
// after a deadline far beyond its run, that is when its threads wait for each
// other for good. The threads of a hung scenario go with the process.
[[noreturn]] void ExitOnceRun(std::function<bool()> scenario)
{
    std::packaged_task<bool()> task(std::move(scenario));
    std::future<bool> result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "the scenario still runs after 20 s: its threads wait for each other\n");
        std::fflush(stderr);
        std::_Exit(2);
    }
    runner.join();
    std::exit(result.get() ? 0 : 1);
}

// A sink whose Write waits until `together` threads are inside and then
// replaces the sink, so that every one of them is in a Write that calls
// SetSink while the others are too.
class MeetingSink final : public ox::log::Sink {
public:
    MeetingSink(int together, ox::log::Sink* replacement)
        : m_together(together)
        , m_replacement(replacement)
    {
    }

    void Write(ox::log::Level, std::string const&, std::string const&) override
    {
        m_inside.fetch_add(1);
        while (m_inside.load() < m_together)
            std::this_thread::yield();
        ox::log::SetSink(m_replacement);
    }

private:
    int const m_together;
    ox::log::Sink* const m_replacement;
    std::atomic<int> m_inside { 0 };
};

// Counts its lines and does nothing else.
class NullSink final : public ox::log::Sink {
public:
    void Write(ox::log::Level, std::string const&, std::string const&) override { ++lines; }
    std::atomic<int> lines { 0 };
};

bool TwoWritesThatReplaceTheSinkAtOnce()
{
    NullSink after;
    MeetingSink meeting(2, &after);
    ox::log::SetSink(&meeting);
    std::thread first([] { log.Info("first"); });
    std::thread second([] { log.Info("second"); });
    first.join();
    second.join();
    // Both Writes are over, so the meeting sink may go.
    bool const replaced = ox::log::SetSink(nullptr) == &after;
    if (!replaced)
        std::fprintf(stderr, "the sink the Writes installed is not the one in\n");
    return replaced;
}

// A sink whose Write, once another thread's SetSink has taken it out (and
// waits for that Write), replaces the sink itself.
class ReplacedWhileInsideSink final : public ox::log::Sink {
public:
    explicit ReplacedWhileInsideSink(ox::log::Sink* replacement)
        : m_replacement(replacement)
    {
    }

    void Write(ox::log::Level, std::string const&, std::string const&) override
    {
        entered = true;
        while (ox::log::HasSink())
            std::this_thread::yield();
        replaced = ox::log::SetSink(m_replacement);
        left = true;
    }

    std::atomic<bool> entered { false };
    std::atomic<bool> left { false };
    std::atomic<ox::log::Sink*> replaced { nullptr };

private:
    ox::log::Sink* const m_replacement;
};

bool AWriteReplacesTheSinkWhileASetSinkWaitsForIt()
{
    NullSink after;
    ReplacedWhileInsideSink sink(&after);
    ox::log::SetSink(&sink);
    std::thread writer([] { log.Info("inside"); });
    while (!sink.entered)
        std::this_thread::yield();
    // Takes the sink out and waits for the Write, which meanwhile replaces
    // the sink that is in by then (none).
    ox::log::Sink* const removed = ox::log::SetSink(nullptr);
    bool const waited = sink.left;
    writer.join();
    ox::log::Sink* const last = ox::log::SetSink(nullptr);
    bool const held = removed == &sink && waited && sink.replaced == nullptr && last == &after;
    if (!held)
        std::fprintf(stderr, "removed %s, waited %d, the Write replaced %p, last %s\n",
            removed == &sink ? "the sink" : "another", waited, static_cast<void*>(sink.replaced.load()),
            last == &after ? "the Write's" : "another");
    return held;
}

// Holds the Write of a "test.held" line until released, like HeldSink; the
// Write of any other line takes the sink out.
class HeldOrLeavingSink final : public ox::log::Sink {
public:
    void Write(ox::log::Level level, std::string const& channel, std::string const& text) override
    {
        if (channel == "test.held")
            held.Write(level, channel, text);
        else
            ox::log::SetSink(nullptr);
    }

    HeldSink held;
};

bool ASinkTakenOutInsideAWriteGoesOnceASetSinkOutsideAnyWriteReturned()
{
    HeldOrLeavingSink sink;
    NullSink other;
    ox::log::SetSink(&sink);
    std::thread holder([] { heldLog.Info("held"); });
    sink.held.WaitUntilEntered();
    // Takes the sink out without waiting for the held Write.
    std::thread leaver([] { log.Info("leave"); });
    leaver.join();
    bool const out = !ox::log::HasSink();
    // This one waits for it, as in RemovingASinkWaitsForTheThreadInsideIt.
    std::thread remover([&] {
        ox::log::SetSink(&other);
        sink.held.NoteRemoved();
    });
    while (!ox::log::HasSink())
        std::this_thread::yield();
    sink.held.Release();
    holder.join();
    remover.join();
    ox::log::SetSink(nullptr);
    bool const held = out && !sink.held.UsedAfterRemoval();
    if (!held)
        std::fprintf(stderr, "out %d, used after removal %d\n", out, sink.held.UsedAfterRemoval());
    return held;
}

// Sinks that replace the sink with each other every few lines, and now and
// then log a line of their own from inside their Write.
class SwappingSink final : public ox::log::Sink {
public:
    void Write(ox::log::Level, std::string const&, std::string const&) override
    {
        static thread_local bool nested = false;
        int const line = ++lines;
        if (line % 3 == 0)
            ox::log::SetSink(other);
        if (line % 5 == 0 && !nested) {
            nested = true;
            log.Info("nested");
            nested = false;
        }
    }

    SwappingSink* other { nullptr };
    std::atomic<int> lines { 0 };
};

// Holds once it returns: four threads log through the sinks, which replace
// each other from inside their Writes, while this thread sets one from
// outside, until many swaps and lines went by.
bool ThreadsWhoseSinksReplaceThemselvesWhileOthersSetSinks()
{
    SwappingSink first;
    SwappingSink second;
    first.other = &second;
    second.other = &first;
    ox::log::SetSink(&first);
    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread)
        writers.emplace_back([&] {
            for (int line = 0; !stop; ++line)
                log.Info("line %d", line);
        });
    for (int round = 0; round < 400 || first.lines + second.lines < 10000; ++round)
        ox::log::SetSink(round % 4 == 3 ? nullptr : round % 2 ? &first : &second);
    stop = true;
    for (auto& writer : writers)
        writer.join();
    ox::log::SetSink(nullptr);
    return true;
}

} // namespace

// Each scenario runs in a child that starts the test program afresh (the
// threadsafe death-test style): it finds no sink or thread of earlier tests,
// and threads that wait for each other for good end with it.
TEST(Log, WritesOnTwoThreadsMayReplaceTheSinkAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitOnceRun(TwoWritesThatReplaceTheSinkAtOnce), ::testing::ExitedWithCode(0), "");
}

TEST(Log, AWriteMayReplaceTheSinkWhileASetSinkWaitsForIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitOnceRun(AWriteReplacesTheSinkWhileASetSinkWaitsForIt), ::testing::ExitedWithCode(0), "");
}

TEST(Log, ASinkTakenOutInsideAWriteMayGoOnceASetSinkOutsideAnyWriteReturned)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitOnceRun(ASinkTakenOutInsideAWriteGoesOnceASetSinkOutsideAnyWriteReturned),
        ::testing::ExitedWithCode(0), "");
}

TEST(Log, ThreadsWhoseSinksReplaceThemselvesNeverWaitForEachOther)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitOnceRun(ThreadsWhoseSinksReplaceThemselvesWhileOthersSetSinks), ::testing::ExitedWithCode(0), "");
}

TEST(RefCount, SixteenBitsWithoutFloor)
{
    RefCount count;
    EXPECT_EQ(count._Decrement(), 65535);
    EXPECT_EQ(count._Increment(), 0);
}

TEST(SmartPointer, LastHolderDeletes)
{
    int deaths = 0;
    {
        SmartPointer<Counted> first(new Counted(deaths));
        SmartPointer<Counted> second = first;
        EXPECT_EQ(first->_GetCounter(), 2);
        EXPECT_TRUE(first == second);
        first = SmartPointer<Counted>();
        EXPECT_EQ(deaths, 0);
        SmartPointer<Counted>& alias = second;
        second = alias; // assigning a pointer its own object keeps the object
        EXPECT_EQ(second->_GetCounter(), 1);
    }
    EXPECT_EQ(deaths, 1);
}
