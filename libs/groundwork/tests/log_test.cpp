#include "groundwork/core/refcount.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/log/log.h"
#include "groundwork/log/sinkpresence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

namespace {
ox::log::Log const log("test.logging");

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
