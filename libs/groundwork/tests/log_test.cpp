#include "groundwork/core/refcount.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/log/log.h"

#include <gtest/gtest.h>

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
