// The support log file: its line form, when it starts, the kept-open and the
// bounded files, and the sink it stands in for.
#include "groundwork/log/capturesink.h"
#include "groundwork/log/filesink.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/clock.h"

#include <filesystem>
#include <gtest/gtest.h>

using ox::log::FileSink;
using ox::log::Level;

namespace {

class FileSinkTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        platform::SetClockFrozenForTesting(true);
        platform::SetClockOffsetForTesting(1234);
    }
    void TearDown() override
    {
        platform::SetClockOffsetForTesting(0);
        platform::SetClockFrozenForTesting(false);
        TempFolder::TearDown();
    }
};

} // namespace

TEST(FileSinkLine, StampsLevelAndChannelAndDropsTheTextsLineEnds)
{
    struct Case {
        uint32_t ms;
        Level level;
        char const* text;
        char const* line;
    };
    Case const cases[] = {
        { 0, Level::Debug, "a", "         0 DEBUG chan: a\n" },
        { 42, Level::Info, "b\r\n\n", "        42 INFO  chan: b\n" },
        { 4294967295u, Level::Warning, "", "4294967295 WARN  chan: \n" },
        { 7, Level::Error, "x\ny", "         7 ERROR chan: x\ny\n" },
        { 7, Level::Fatal, "\n", "         7 FATAL chan: \n" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(FileSink::FormatLine(c.ms, c.level, "chan", c.text), c.line);
}

TEST_F(FileSinkTest, WithoutTheConfigurationOnlyTheFolderIsMade)
{
    ox::log::CaptureSink capture;
    {
        FileSink sink;
        EXPECT_FALSE(sink.StartWhenConfigured("logging.cfg", "logs/log.txt"));
        EXPECT_FALSE(sink.StartWhenConfigured("logging.cfg", "logs/casino.txt", 100));
        EXPECT_FALSE(sink.IsWriting());
        ox::log::Log("test.filesink").Error("seen by the capture");
    }
    EXPECT_TRUE(std::filesystem::is_directory(At("install/logs")));
    EXPECT_FALSE(std::filesystem::exists(At("install/logs/log.txt")));
    EXPECT_TRUE(capture.Contains("seen by the capture"));
}

TEST_F(FileSinkTest, AppendsToTheKeptFileAndPutsThePreviousSinkBack)
{
    Put(At("install/logging.cfg"), "");
    Put(At("install/logs/log.txt"), "earlier run\n");
    ox::log::CaptureSink capture;
    {
        FileSink sink;
        ASSERT_TRUE(sink.StartWhenConfigured("logging.cfg", "logs/log.txt"));
        EXPECT_TRUE(sink.IsWriting());
        ox::log::Log("test.filesink").Error("Test: %d", 1);
        // Flushed at once: readers see every line while the program runs.
        EXPECT_EQ(Get(At("install/logs/log.txt")), "earlier run\n      1234 ERROR test.filesink: Test: 1\n");
    }
    ox::log::Log("test.filesink").Info("after");
    EXPECT_EQ(capture.Lines(), std::vector<std::string> { "test.filesink: after" });

    FileSink unwritable;
    std::filesystem::create_directories(At("install/folder.txt"));
    EXPECT_FALSE(unwritable.StartWhenConfigured("logging.cfg", "folder.txt"));
    EXPECT_FALSE(unwritable.IsWriting());
}

TEST_F(FileSinkTest, TheBoundedFileIsEmptiedBeforeItWouldGrowPastItsSize)
{
    Put(At("install/logging.cfg"), "");
    FileSink sink;
    ASSERT_TRUE(sink.StartWhenConfigured("logging.cfg", "logs/casino.txt", 80));
    ox::log::Log const log("test.filesink");
    log.Info("one");
    log.Info("two");
    std::string const two = "      1234 INFO  test.filesink: one\n      1234 INFO  test.filesink: two\n";
    EXPECT_EQ(Get(At("install/logs/casino.txt")), two);
    log.Info("three");
    EXPECT_EQ(Get(At("install/logs/casino.txt")), "      1234 INFO  test.filesink: three\n");
    // Made again when it went away while the program ran.
    std::filesystem::remove_all(At("install/logs"));
    log.Info("four");
    EXPECT_EQ(Get(At("install/logs/casino.txt")), "      1234 INFO  test.filesink: four\n");
}
