/*
 * Checks how a log file picks its name, folder and size limit, using a wall clock the tests set
 * themselves. Without truncation the name carries the current hour, so moving the clock moves
 * later writes to another file. With truncation the name stays fixed and the size limit decides
 * when old content goes.
 */
#include "groundwork/log/logfile.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/system/walltime.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

// Seconds of a local time, so the test holds in any time zone.
int64_t Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Lets mktime work out whether daylight saving time applies on that date.
    parts.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&parts));
}

class LogFileTest : public TempFolder {
protected:
    void TearDown() override
    {
        // The test clock is process-wide, so a fixed time would leak into later tests.
        platform::SetWallClockForTesting(-1);
        TempFolder::TearDown();
    }
};

} // namespace

TEST_F(LogFileTest, OneFilePerHourAndANewOneWhenTheHourChanges)
{
    LogFile log;
    log.SetName("logs/comm.txt", true);
    // The folder exists before anything is written, so SetName itself made it.
    EXPECT_TRUE(std::filesystem::is_directory(At("install/logs")));
    platform::SetWallClockForTesting(Local(2009, 3, 3, 14, 25, 0));
    log.Write("one ", 4);
    platform::SetWallClockForTesting(Local(2009, 3, 3, 14, 59, 59));
    log.Write("two", 3);
    EXPECT_EQ(Get(At("install/logs/comm2009030314.txt")), "one two");
    platform::SetWallClockForTesting(Local(2009, 3, 3, 15, 0, 0));
    EXPECT_EQ(log.GetFileName(), "logs/comm2009030315.txt");
    log.Write("three", 5);
    EXPECT_EQ(Get(At("install/logs/comm2009030315.txt")), "three");

    LogFile plain;
    plain.SetName("trace", false);
    EXPECT_EQ(plain.GetFileName(), "trace2009030315");
    LogFile dotted;
    dotted.SetName("logs.d/trace", false);
    // The dot belongs to the folder, so it does not count as the start of an extension and the
    // stamp goes at the end.
    EXPECT_EQ(dotted.GetFileName(), "logs.d/trace2009030315");
}

TEST_F(LogFileTest, FoldersAreMadeOnAFailedWriteWhenAsked)
{
    platform::SetWallClockForTesting(Local(2010, 1, 2, 3, 4, 5));
    LogFile log;
    log.SetName("a/b.log", false);
    log.Write("lost", 4);
    EXPECT_FALSE(std::filesystem::exists(At("install/a")));
    log.SetName("a/b.log", true);
    // SetName has just made the folder; removing it forces Write to fail once, make it again and
    // retry.
    std::filesystem::remove_all(At("install/a"));
    log.Write("kept", 4);
    EXPECT_EQ(Get(At("install/a/b2010010203.log")), "kept");
}

TEST_F(LogFileTest, TruncationCutsWritesAndEmptiesTheFile)
{
    LogFile log;
    log.SetName("trunc.log", false);
    log.EnableTruncation(true);
    log.SetTruncationSize(100);
    EXPECT_EQ(log.GetFileName(), "trunc.log");
    std::string const big(150, 'b');
    log.Write(big.c_str(), 150);
    EXPECT_EQ(Get(At("install/trunc.log")), std::string(100, 'b'));
    Put(At("install/trunc.log"), std::string(50, 'o'));
    // The old 50 bytes plus 60 would pass the limit of 100, so the file is emptied first. The next
    // 2 bytes fit and are appended, giving 62.
    log.Write(std::string(60, 'n').c_str(), 60);
    EXPECT_EQ(Get(At("install/trunc.log")), std::string(60, 'n'));
    log.Write("xx", 2);
    EXPECT_EQ(log.GetFileSize(), 62);
    EXPECT_EQ(log.GetFolder("a\\b/c.log"), "a\\b");
    EXPECT_EQ(log.GetFolder("c.log"), "");
}
